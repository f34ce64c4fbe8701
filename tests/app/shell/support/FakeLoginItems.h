/*
 * Reports the status the test puts in `initial`; registering and unregistering move only the
 * counters, so a later status() still gives the old answer until the test changes it.
 */
#pragma once
// A login-item service that counts its calls and refuses on demand.
#include "LoginItemService.h"

namespace pelorin::testing {

class FakeLoginItems final : public login::LoginItemService {
 public:
  login::Status initial = login::Status::notRegistered;
  bool refuseRegister = false;
  bool refuseUnregister = false;
  int registerCalls = 0;
  int unregisterCalls = 0;

  login::Status status() const override { return initial; }
  std::expected<void, std::string> registerItem() override {
    // Counted before the refusal, so calls() includes refused attempts.
    ++registerCalls;
    if (refuseRegister) return std::unexpected("refused");
    return {};
  }
  std::expected<void, std::string> unregisterItem() override {
    ++unregisterCalls;
    if (refuseUnregister) return std::unexpected("refused");
    return {};
  }
  int calls() const { return registerCalls + unregisterCalls; }
};

}  // namespace pelorin::testing
