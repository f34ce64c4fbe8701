#pragma once
// Whether this program may capture audio from microphones, as the system's
// privacy settings hold it. Authorised by default, so the program captures
// on a plain machine; tests and a simulated user change it.
//
// A request while the status is not determined shows the system's prompt,
// which stays open until the user answers (respond()); the answer goes to
// every waiting request on the answering thread. A request with the status
// already determined is answered at once on the caller's thread.
//
// Thread-safe. The input unit reads the status on its real-time thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pelorin::sim {

class CaptureAuthorization {
 public:
  enum class AuthorizationStatus : long { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

  AuthorizationStatus status() const noexcept { return status_.load(std::memory_order_acquire); }
  // The user (or an administrator's policy) changes the setting.
  void setStatus(AuthorizationStatus status);

  void requestAccess(std::function<void(bool granted)> answer);
  // The user answers the open prompt: the status becomes authorised or denied.
  void respond(bool granted);
  std::size_t pendingRequests() const;

  // Opens the system settings at `url` (the simulated settings only remember it).
  void openSettings(std::string url);
  std::vector<std::string> openedSettings() const;

 private:
  std::atomic<AuthorizationStatus> status_{AuthorizationStatus::authorized};
  mutable std::mutex mutex_;
  std::vector<std::function<void(bool)>> pending_;
  std::vector<std::string> opened_;
};

}  // namespace pelorin::sim
