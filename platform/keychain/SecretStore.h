#pragma once
// Where the program keeps its secrets: one generic-password item per
// (service, account). The program's store is the desktop's Secret Service
// (SecretServiceStore); tests may put another store in its place. There is
// never a plain-file fallback: without a keychain the caller decides what a
// secret that cannot be kept means.
#include <expected>
#include <string>

namespace pelorin::keychain {

enum class Error {
  notFound,     // the keychain answered: no such item
  unavailable,  // no keychain service, locked, or the call failed
};

const char* describe(Error error);

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::expected<std::string, Error> read(const std::string& service, const std::string& account) = 0;
  virtual std::expected<void, Error> write(const std::string& service, const std::string& account,
                                           const std::string& secret) = 0;
  // Removing an item that does not exist succeeds.
  virtual std::expected<void, Error> remove(const std::string& service, const std::string& account) = 0;
};

}  // namespace pelorin::keychain
