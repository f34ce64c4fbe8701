#pragma once
// Generic-password items in the desktop's Secret Service (gnome-keyring,
// KWallet, ...) through libsecret, on the session bus. Calls are synchronous
// and are made on the caller's thread; a call may wait for as long as a
// password prompt of the desktop stays open (a read unlocks a locked default
// keyring first, a write may ask for a new keyring), so callers keep them off
// threads that must not wait.
#include "SecretStore.h"

namespace pelorin::keychain {

class SecretServiceStore final : public SecretStore {
 public:
  std::expected<std::string, Error> read(const std::string& service, const std::string& account) override;
  std::expected<void, Error> write(const std::string& service, const std::string& account,
                                   const std::string& secret) override;
  std::expected<void, Error> remove(const std::string& service, const std::string& account) override;
};

}  // namespace pelorin::keychain
