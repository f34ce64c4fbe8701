#pragma once
// The desktop's login items: whether the program starts when the user logs
// in, and registering or unregistering it. A refusal is an error text for
// the caller to act on; nothing here retries.
#include <expected>
#include <string>

namespace pelorin::login {

enum class Status { enabled, notRegistered };

class LoginItemService {
 public:
  virtual ~LoginItemService() = default;
  virtual Status status() const = 0;
  virtual std::expected<void, std::string> registerItem() = 0;
  // Unregistering a program that is not registered succeeds.
  virtual std::expected<void, std::string> unregisterItem() = 0;
};

}  // namespace pelorin::login
