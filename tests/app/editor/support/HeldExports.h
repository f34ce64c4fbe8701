#pragma once
// Holds every export that starts while it lives at its start (once its file
// is made, before any frame), until release(): an export that is certainly
// still running, for tests of what happens meanwhile.
#include <atomic>
#include <future>

#include "VideoCompositor.h"

namespace pelorin::editor::test {

class HeldExports {
 public:
  HeldExports() {
    setExportStartHook([this, released = released_] {
      ++held_;
      released.wait();
    });
  }
  ~HeldExports() { release(); }
  HeldExports(const HeldExports&) = delete;
  HeldExports& operator=(const HeldExports&) = delete;

  int held() const { return held_; }
  // Lets the held exports go on; later ones are no longer held.
  void release() {
    setExportStartHook({});
    if (!released_ready_.exchange(true)) release_.set_value();
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::atomic<bool> released_ready_{false};
  std::atomic<int> held_{0};
};

}  // namespace pelorin::editor::test
