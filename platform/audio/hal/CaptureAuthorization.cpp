/*
 * Holds the capture permission and the requests waiting for it: requestAccess() answers at once
 * when the status is decided and otherwise queues, and respond() decides and answers the queue.
 */
#include "CaptureAuthorization.h"

#include <utility>

namespace pelorin::sim {

void CaptureAuthorization::setStatus(AuthorizationStatus status) { status_.store(status, std::memory_order_release); }

void CaptureAuthorization::requestAccess(std::function<void(bool granted)> answer) {
  {
    // Checking and queueing share one lock with respond(), so a request cannot join the queue just
    // after it was emptied and stay unanswered.
    std::lock_guard lock(mutex_);
    if (status() == AuthorizationStatus::notDetermined) {
      pending_.push_back(std::move(answer));
      return;
    }
  }
  if (answer) answer(status() == AuthorizationStatus::authorized);
}

void CaptureAuthorization::respond(bool granted) {
  std::vector<std::function<void(bool)>> answers;
  {
    std::lock_guard lock(mutex_);
    setStatus(granted ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
    answers.swap(pending_);
  }
  // Runs unlocked, so an answer may call requestAccess() again.
  for (auto& answer : answers)
    if (answer) answer(granted);
}

std::size_t CaptureAuthorization::pendingRequests() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void CaptureAuthorization::openSettings(std::string url) {
  std::lock_guard lock(mutex_);
  opened_.push_back(std::move(url));
}

std::vector<std::string> CaptureAuthorization::openedSettings() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace pelorin::sim
