#pragma once
// A keychain in memory, for tests about other things than the keychain. The
// settings call it on a thread of their own while the test looks at it.
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "SecretStore.h"

namespace pelorin::testing {

class MemoryKeychain final : public keychain::SecretStore {
 public:
  std::expected<std::string, keychain::Error> read(const std::string& service, const std::string& account) override {
    const std::lock_guard lock(mutex_);
    const auto it = items_.find({service, account});
    if (it == items_.end()) return std::unexpected(keychain::Error::notFound);
    return it->second;
  }
  std::expected<void, keychain::Error> write(const std::string& service, const std::string& account,
                                             const std::string& secret) override {
    const std::lock_guard lock(mutex_);
    items_[{service, account}] = secret;
    return {};
  }
  std::expected<void, keychain::Error> remove(const std::string& service, const std::string& account) override {
    const std::lock_guard lock(mutex_);
    items_.erase({service, account});
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace pelorin::testing
