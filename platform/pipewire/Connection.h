#pragma once
// One connection to a PipeWire server on a thread loop of its own: a
// context and its core, connected either over a socket someone handed over
// (the ScreenCast portal's remote) or to the session's default server.
// Streams made on it run their callbacks on the loop's thread; other threads
// hold ThreadLoop::Lock on loop() while they touch the core or a stream. A
// connection whose server went away (it ended or restarted) says so through
// lost(); it does not reconnect.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "ThreadLoop.h"

struct pw_context;
struct pw_core;

namespace pelorin::pipewire {

class ConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Connection {
 public:
  // Takes over `fd` (closes it in every case); -1 connects to the default
  // server. `loopName` names the loop's thread. Throws ConnectionError when
  // the loop cannot run or the server cannot be reached.
  Connection(int fd, const std::string& loopName);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ThreadLoop& loop() const { return *loop_; }
  pw_core* core() const { return core_; }
  bool lost() const { return lost_; }

 private:
  struct Listener;
  std::unique_ptr<ThreadLoop> loop_;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  std::unique_ptr<Listener> listener_;
  std::atomic<bool> lost_{false};
};

}  // namespace pelorin::pipewire
