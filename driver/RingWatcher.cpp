#include "RingWatcher.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "DriverState.h"
#include "RingFiles.h"

namespace pelorin::driver {
namespace {

// While no I/O runs the rings cannot be written, and StartIO checks them
// itself, so the watcher then sleeps without a deadline until StartIO wakes
// it: an idle device costs the server no wakes.
struct Watcher {
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;  // under lock
  std::thread thread;

  void run() {
    pthread_setname_np(pthread_self(), "pelorin-rings");
    std::unique_lock held(lock);
    while (!stopping) {
      if (!gState.ioRunning.load(std::memory_order_acquire)) {
        wake.wait(held, [this] { return stopping || gState.ioRunning.load(std::memory_order_acquire); });
        continue;
      }
      if (wake.wait_for(held, kRingWatchPeriod, [this] { return stopping; })) break;
      if (!gState.ioRunning.load(std::memory_order_acquire)) continue;
      held.unlock();
      revalidateRingFiles();
      held.lock();
    }
  }
};

// On the heap, not a static object: static destructors of this library run
// in an order of their own at unload, and stopRingWatcher() must come first.
Watcher* gWatcher = nullptr;
std::mutex gStartStop;  // guards gWatcher

}  // namespace

void startRingWatcher() {
  std::lock_guard guard(gStartStop);
  if (gWatcher) return;
  gWatcher = new Watcher;
  gWatcher->thread = std::thread([w = gWatcher] { w->run(); });
}

void wakeRingWatcher() {
  std::lock_guard guard(gStartStop);
  if (!gWatcher) return;
  // Under the watcher's lock: a watcher between its look at ioRunning and
  // its wait cannot miss the wake.
  { std::lock_guard held(gWatcher->lock); }
  gWatcher->wake.notify_all();
}

void stopRingWatcher() {
  std::lock_guard guard(gStartStop);
  if (!gWatcher) return;
  {
    std::lock_guard held(gWatcher->lock);
    gWatcher->stopping = true;
  }
  gWatcher->wake.notify_all();
  gWatcher->thread.join();
  delete gWatcher;
  gWatcher = nullptr;
}

}  // namespace pelorin::driver
