#include "RingWatcher.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "DriverState.h"
#include "RingFiles.h"

namespace pelorin::driver {
namespace {

struct Watcher {
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;  // under lock
  std::thread thread;

  void run() {
    std::unique_lock held(lock);
    while (!wake.wait_for(held, kRingWatchPeriod, [this] { return stopping; })) {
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
