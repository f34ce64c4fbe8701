/*
 * Keeps the observers in a list under the mutex and, on each wake, posts one call per observer to
 * its own queue. Delivery works on a copy of the list, whose entries share the active flags with
 * the original.
 */
#include "WakeNotifications.h"

#include <algorithm>

namespace pelorin::workspace {

WakeNotifications& WakeNotifications::shared() {
  static WakeNotifications instance;
  return instance;
}

WakeNotifications::Token WakeNotifications::addObserver(MainQueue& queue, Observer observer) {
  // Tokens start at 1, so removing 0 matches nothing.
  if (!observer) return 0;
  std::lock_guard lock(mutex_);
  const Token token = nextToken_++;
  // The queue is kept as a plain pointer and must outlive the registration.
  observers_.push_back({token, &queue, std::make_shared<const Observer>(std::move(observer)),
                        std::make_shared<std::atomic<bool>>(true)});
  return token;
}

void WakeNotifications::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [token](const Registration& r) {
    if (r.token != token) return false;
    // Reaches calls already posted, which erasing the entry alone would not stop.
    r.active->store(false);
    return true;
  });
}

void WakeNotifications::postDidWake() {
  std::vector<Registration> targets;
  {
    std::lock_guard lock(mutex_);
    targets = observers_;
  }
  // Posted outside the lock: a queue may run the call at once.
  for (const Registration& r : targets)
    r.queue->post([observer = r.observer, active = r.active] {
      if (active->load()) (*observer)();
    });
}

std::size_t WakeNotifications::observerCount() const {
  std::lock_guard lock(mutex_);
  return observers_.size();
}

}  // namespace pelorin::workspace
