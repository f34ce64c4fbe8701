/*
 * Builds a connection in order: loop, context, loop thread, then the core under the loop's lock. A
 * failure at a stage undoes the earlier ones by hand, because a throwing constructor does not run
 * the destructor. Teardown goes the other way round.
 */
#include "Connection.h"

#include <pipewire/pipewire.h>
#include <unistd.h>

#include <cerrno>

namespace pelorin::pipewire {

// PipeWire keeps pointers to both members while the listener is attached, so they live on the heap
// at a fixed address.
struct Connection::Listener {
  spa_hook hook{};
  pw_core_events events{};
};

Connection::Connection(int fd, const std::string& loopName) : loop_(std::make_unique<ThreadLoop>(loopName)) {
  if (!loop_->handle()) {
    // No core has taken the socket yet, so it is closed here.
    if (fd >= 0) ::close(fd);
    throw ConnectionError("The PipeWire connection cannot be set up");
  }
  context_ = pw_context_new(loop_->loop(), nullptr, 0);
  if (!context_ || !loop_->start()) {
    if (fd >= 0) ::close(fd);
    if (context_) pw_context_destroy(context_);
    throw ConnectionError("The PipeWire connection cannot be set up");
  }
  {
    ThreadLoop::Lock lock(*loop_);
    // The core owns the socket from here on, even when connecting fails.
    core_ = fd >= 0 ? pw_context_connect_fd(context_, fd, nullptr, 0) : pw_context_connect(context_, nullptr, 0);
    if (core_) {
      listener_ = std::make_unique<Listener>();
      listener_->events.version = PW_VERSION_CORE_EVENTS;
      listener_->events.error = [](void* data, uint32_t id, int, int res, const char*) {
        // The server closing the connection (it ended or restarted) is an
        // error of the core object itself.
        if (id == PW_ID_CORE && res == -EPIPE) static_cast<Connection*>(data)->lost_ = true;
      };
      pw_core_add_listener(core_, &listener_->hook, &listener_->events, this);
    }
  }
  if (!core_) {
    loop_->stop();
    pw_context_destroy(context_);
    throw ConnectionError("The PipeWire server cannot be reached");
  }
}

Connection::~Connection() {
  {
    ThreadLoop::Lock lock(*loop_);
    // The hook is unlinked while the core still exists, since disconnecting destroys the core.
    spa_hook_remove(&listener_->hook);
    pw_core_disconnect(core_);
  }
  // Outside the lock: stopping joins the loop's thread, which may need that lock to finish.
  loop_->stop();
  pw_context_destroy(context_);
}

}  // namespace pelorin::pipewire
