#pragma once
// A PipeWire thread loop: the thread that dispatches one connection's
// events (registry, proxies, stream states). Everything that touches the
// connection's objects from another thread holds the loop's lock; the
// loop's own callbacks already hold it.
//
// Stream data (RT_PROCESS streams) does not run here but on the context's
// data loop, which never takes this lock.
#include <string>

struct pw_thread_loop;
struct pw_loop;

namespace pelorin::pipewire {

class ThreadLoop {
 public:
  explicit ThreadLoop(const std::string& name);
  ~ThreadLoop();  // stops the thread first
  ThreadLoop(const ThreadLoop&) = delete;
  ThreadLoop& operator=(const ThreadLoop&) = delete;

  bool start();
  void stop();
  bool inThread() const;

  void lock();
  void unlock();
  // Wakes one wait() on another thread; call with the lock held.
  void signal();
  // Waits for signal() with the lock held, at most `seconds`; false on timeout.
  bool waitFor(double seconds);

  pw_loop* loop() const;
  pw_thread_loop* handle() const { return loop_; }

  // Holds the lock for a scope; does nothing on the loop's own thread, whose
  // callbacks hold it already.
  class Lock {
   public:
    explicit Lock(ThreadLoop& loop) : loop_(loop), taken_(!loop.inThread()) {
      if (taken_) loop_.lock();
    }
    ~Lock() {
      if (taken_) loop_.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    ThreadLoop& loop_;
    bool taken_;
  };

 private:
  pw_thread_loop* loop_ = nullptr;
  bool running_ = false;
};

}  // namespace pelorin::pipewire
