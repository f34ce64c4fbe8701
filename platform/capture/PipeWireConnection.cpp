/*
 * Starts the loop thread first and connects the core afterwards under the loop's lock; a failure
 * undoes what was set up before it. The core's listener runs on the loop thread and reports a dead
 * server through the atomic lost_.
 */
#include "PipeWireConnection.h"

#include <pipewire/pipewire.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "CaptureTypes.h"

namespace pelorin::capture {

// PipeWire keeps pointers to both members, so they stay on the heap until the destructor removes
// the hook.
struct PipeWireConnection::Listener {
  spa_hook hook{};
  pw_core_events events{};
};

namespace {
void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}
}  // namespace

PipeWireConnection::PipeWireConnection(int fd) {
  initialiseOnce();
  loop_ = pw_thread_loop_new("pelorin-capture", nullptr);
  if (!loop_) {
    if (fd >= 0) ::close(fd);
    throw CaptureError("The PipeWire connection cannot be set up");
  }
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
  if (!context_ || pw_thread_loop_start(loop_) < 0) {
    // No core has taken the socket yet, so it is closed here.
    if (fd >= 0) ::close(fd);
    if (context_) pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
    throw CaptureError("The PipeWire connection cannot be set up");
  }
  {
    Lock lock(*this);
    // The core owns the socket from here on, even when connecting fails.
    core_ = fd >= 0 ? pw_context_connect_fd(context_, fd, nullptr, 0) : pw_context_connect(context_, nullptr, 0);
    if (core_) {
      listener_ = std::make_unique<Listener>();
      listener_->events.version = PW_VERSION_CORE_EVENTS;
      listener_->events.error = [](void* data, uint32_t id, int, int res, const char*) {
        // The server closing the connection (it ended or restarted) is an
        // error of the core object itself.
        if (id == PW_ID_CORE && res == -EPIPE) static_cast<PipeWireConnection*>(data)->lost_ = true;
      };
      pw_core_add_listener(core_, &listener_->hook, &listener_->events, this);
    }
  }
  if (!core_) {
    pw_thread_loop_stop(loop_);
    pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
    throw CaptureError("The PipeWire server cannot be reached");
  }
}

PipeWireConnection::~PipeWireConnection() {
  {
    Lock lock(*this);
    // Done under the lock because the loop thread still runs and could be in the listener.
    spa_hook_remove(&listener_->hook);
    pw_core_disconnect(core_);
  }
  // Stopping joins the loop thread, which needs the lock to finish, so the lock is released first.
  // The context and loop go last, once that thread is gone.
  pw_thread_loop_stop(loop_);
  pw_context_destroy(context_);
  pw_thread_loop_destroy(loop_);
}

PipeWireConnection::Lock::Lock(const PipeWireConnection& connection) : loop_(connection.loop_) {
  pw_thread_loop_lock(loop_);
}

PipeWireConnection::Lock::~Lock() { pw_thread_loop_unlock(loop_); }

}  // namespace pelorin::capture
