#pragma once
// One connection to a PipeWire server on a thread loop of its own: the
// library set up once per process, a loop thread, a context and the core,
// connected either over a socket someone handed over (the ScreenCast
// portal's remote) or to the user's default server. Streams made on it run
// their callbacks on the loop thread. A connection whose server went away
// (it ended or restarted) says so through lost(); it does not reconnect.
#include <atomic>
#include <memory>

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace pelorin::capture {

class PipeWireConnection {
 public:
  // Takes over `fd` (closes it in every case); -1 connects to the default
  // server. Throws CaptureError when the server cannot be reached.
  explicit PipeWireConnection(int fd);
  ~PipeWireConnection();
  PipeWireConnection(const PipeWireConnection&) = delete;
  PipeWireConnection& operator=(const PipeWireConnection&) = delete;

  pw_thread_loop* loop() const { return loop_; }
  pw_core* core() const { return core_; }
  bool lost() const { return lost_; }

  // Holds the loop's lock: what touches the core or a stream outside the
  // loop thread does it under one.
  class Lock {
   public:
    explicit Lock(const PipeWireConnection& connection);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pw_thread_loop* loop_;
  };

 private:
  struct Listener;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  std::unique_ptr<Listener> listener_;
  std::atomic<bool> lost_{false};
};

}  // namespace pelorin::capture
