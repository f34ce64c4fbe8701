#pragma once
// A keychain in memory, for tests about other things than the keychain.
#include <map>
#include <utility>

#include "SecretStore.h"

namespace pelorin::testing {

class MemoryKeychain final : public keychain::SecretStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> items;

  std::expected<std::string, keychain::Error> read(const std::string& service, const std::string& account) override {
    const auto it = items.find({service, account});
    if (it == items.end()) return std::unexpected(keychain::Error::notFound);
    return it->second;
  }
  std::expected<void, keychain::Error> write(const std::string& service, const std::string& account,
                                             const std::string& secret) override {
    items[{service, account}] = secret;
    return {};
  }
  std::expected<void, keychain::Error> remove(const std::string& service, const std::string& account) override {
    items.erase({service, account});
    return {};
  }
};

}  // namespace pelorin::testing
