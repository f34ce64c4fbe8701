#pragma once
// The session's did-wake notification. Observers are registered together
// with the queue they must run on and are called there each time the
// computer wakes from sleep. The program feeds it from the login manager
// (LogindSleepWatcher); tests post it themselves.
//
// Thread-safe. An observer removed before its call runs is not called.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "queue/MainQueue.h"

namespace pelorin::workspace {

class WakeNotifications {
 public:
  using Observer = std::function<void()>;
  using Token = std::uint64_t;  // 0 is never a valid token

  // The one instance of the process, as the platform's workspace has one.
  static WakeNotifications& shared();

  Token addObserver(MainQueue& queue, Observer observer);
  void removeObserver(Token token);
  // The computer woke (any thread).
  void postDidWake();
  std::size_t observerCount() const;

 private:
  struct Registration {
    Token token;
    MainQueue* queue;
    std::shared_ptr<const Observer> observer;
    std::shared_ptr<std::atomic<bool>> active;
  };

  mutable std::mutex mutex_;
  Token nextToken_ = 1;
  std::vector<Registration> observers_;
};

}  // namespace pelorin::workspace
