/*
 * Keeps one PipeWire connection going on a thread loop and passes on what the server reports.
 * open() starts the loop, makes the context and core and waits for one sync; listen() then opens
 * the registry, whose events go to the listener. A broken pipe reaches lost(), which arms a timer;
 * retry() first takes the dead core down and on later ticks connects afresh. The flags, the stream
 * set and the sync map are shared between the loop's callbacks and other threads, and the loop's
 * lock is what guards them.
 */
#include "ServerConnection.h"

#include <pipewire/pipewire.h>
#include <spa/utils/result.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>

#include "GraphStream.h"
#include "SpaPods.h"
#include "PipeWireLog.h"

namespace pelorin::sim::pw {

// PipeWire keeps pointers to the event tables while a hook is linked, so they live here as long as
// the connection object. The next connection uses the same two hooks again, which is why
// dropLocked() unlinks them first. Both timers stay null until they are first needed.
struct ServerConnection::Hooks {
  spa_hook core{};
  spa_hook registry{};
  spa_source* reconnect = nullptr;
  spa_source* underrunLog = nullptr;
  pw_core_events coreEvents{};
  pw_registry_events registryEvents{};
};

namespace {

constexpr double kReconnectSeconds = 0.25;
constexpr long kUnderrunLogSeconds = 2;

}  // namespace

// PipeWire takes plain function pointers, so the lambdas capture nothing and get the connection
// back through their data argument. The tables are filled once and serve later reconnections too.
ServerConnection::ServerConnection()
    : loop_(std::make_unique<pipewire::ThreadLoop>("pelorin-pipewire")), hooks_(std::make_unique<Hooks>()) {
  hooks_->coreEvents.version = PW_VERSION_CORE_EVENTS;
  hooks_->coreEvents.info = [](void* data, const pw_core_info* info) {
    auto* self = static_cast<ServerConnection*>(data);
    if (info && info->version) self->serverVersion_ = info->version;
  };
  hooks_->coreEvents.done = [](void* data, std::uint32_t id, int seq) {
    auto* self = static_cast<ServerConnection*>(data);
    if (id != PW_ID_CORE) return;
    if (seq == self->pendingSync_) {
      self->synced_ = true;
      self->loop_->signal();
    }
    // Taken out of the map before it runs: the function may call afterRoundTrip() itself and
    // change the map.
    if (const auto it = self->afterSync_.find(seq); it != self->afterSync_.end()) {
      auto then = std::move(it->second);
      self->afterSync_.erase(it);
      then();
    }
  };
  hooks_->coreEvents.error = [](void* data, std::uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<ServerConnection*>(data);
    // A broken pipe on the core itself means the connection is gone. Errors on other objects leave
    // it standing.
    if (id == PW_ID_CORE && res == -EPIPE) {
      self->lost();
      return;
    }
    // A node without a format while it is idle answers the question for
    // one with an error: nothing to say about that.
    // An object that went away meanwhile (a stream that stopped) makes the
    // server say so for what was still on its way to it.
    if (message && (std::strncmp(message, "enum params", 11) == 0 || std::strncmp(message, "unknown resource", 16) == 0))
      return;
    pipewireLog().error("server error on object %u: %s (%s)", id, message ? message : "", spa_strerror(res));
  };
  hooks_->registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
  hooks_->registryEvents.global = [](void* data, std::uint32_t id, std::uint32_t, const char* type,
                                     std::uint32_t version, const spa_dict* props) {
    auto* self = static_cast<ServerConnection*>(data);
    if (self->listener_ && type) self->listener_->globalAdded(id, type, version, propertiesOf(props));
  };
  hooks_->registryEvents.global_remove = [](void* data, std::uint32_t id) {
    auto* self = static_cast<ServerConnection*>(data);
    if (self->listener_) self->listener_->globalRemoved(id);
  };
}

std::expected<std::unique_ptr<ServerConnection>, std::string> ServerConnection::open(double timeoutSeconds) {
  std::unique_ptr<ServerConnection> connection(new ServerConnection());
  pipewire::ThreadLoop& loop = *connection->loop_;
  if (!loop.handle() || !loop.start()) return std::unexpected("the PipeWire thread loop did not start");
  // Declared after the connection, so an early return lets the lock go before the destructor runs;
  // that one stops the loop's thread and must not hold the lock while it does.
  pipewire::ThreadLoop::Lock lock(loop);
  // client-rt.conf gives the data thread real-time priority where allowed.
  connection->context_ =
      pw_context_new(loop.loop(), pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  if (!connection->context_) return std::unexpected(std::string("no PipeWire context: ") + std::strerror(errno));
  std::string reason;
  if (!connection->connectLocked(reason)) return std::unexpected(reason);
  if (!connection->roundTripLocked(timeoutSeconds)) return std::unexpected("the PipeWire server did not answer");
  return connection;
}

// The server answers a sync once it has sent what it had to say before it.
bool ServerConnection::roundTripLocked(double timeoutSeconds) {
  if (!core_) return false;
  synced_ = false;
  pendingSync_ = pw_core_sync(core_, PW_ID_CORE, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  // The wait gives up the lock, which lets the done event in. Another signal on this loop can end
  // it early, so the flag is checked again and just the rest is waited: a wake 0.5 s into a 2 s
  // limit leaves 1.5 s. A time-out still returns the flag, as the answer may have come while the
  // lock was being taken back.
  while (!synced_) {
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !loop_->waitFor(left)) return synced_;
  }
  return true;
}

void ServerConnection::afterRoundTrip(std::function<void()> then) {
  if (!core_) return;
  // The number returned by the sync is the one the done event brings back, so it serves as the
  // key.
  afterSync_[pw_core_sync(core_, PW_ID_CORE, 0)] = std::move(then);
}

bool ServerConnection::roundTrip(double timeoutSeconds) {
  pipewire::ThreadLoop::Lock lock(*loop_);
  return roundTripLocked(timeoutSeconds);
}

// close() has released the lock before the loop stops, because stopping joins a thread that may be
// waiting for it. The context goes once nothing runs on its loop, and before the loop itself,
// which is a member.
ServerConnection::~ServerConnection() {
  close();
  loop_->stop();
  if (context_) pw_context_destroy(context_);
}

bool ServerConnection::connectLocked(std::string& reason) {
  pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, "Pelorin", PW_KEY_APP_ID, "com.brennick.pelorin",
                                           PW_KEY_APP_ICON_NAME, "pelorin", nullptr);
  // The call takes over the properties even when it fails, so the error path has nothing to free.
  core_ = pw_context_connect(context_, props, 0);
  if (!core_) {
    reason = std::string("no PipeWire server: ") + std::strerror(errno);
    return false;
  }
  ++connections_;
  pw_core_add_listener(core_, &hooks_->core, &hooks_->coreEvents, this);
  // No listener is set yet during open(); on a reconnection this opens the registry for the one
  // already there.
  if (listener_) openRegistryLocked();
  return true;
}

// The registry announces what it holds as soon as it exists: only with a
// listener there to hear it.
void ServerConnection::openRegistryLocked() {
  registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(registry_, &hooks_->registry, &hooks_->registryEvents, this);
}

void ServerConnection::listen(GraphListener& listener) {
  pipewire::ThreadLoop::Lock lock(*loop_);
  // connected() precedes the registry, so the listener hears it ahead of any object. While the
  // server is away just the pointer is stored, and retry() does the rest after connecting.
  listener_ = &listener;
  if (!core_) return;
  listener.connected();
  openRegistryLocked();
}

void ServerConnection::close() {
  pipewire::ThreadLoop::Lock lock(*loop_);
  // From here on retry() and scheduleReconnect() return at once, so the timers destroyed below are
  // not made again.
  closed_ = true;
  for (spa_source** source : {&hooks_->reconnect, &hooks_->underrunLog})
    if (*source) {
      pw_loop_destroy_source(loop_->loop(), *source);
      *source = nullptr;
    }
  dropLocked();
  listener_ = nullptr;
}

void ServerConnection::dropLocked() {
  // The registry is a proxy of the core and has to go before it. The null pointers mark what is
  // already gone, so close() may come here after retry() did.
  if (registry_) {
    spa_hook_remove(&hooks_->registry);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    registry_ = nullptr;
  }
  if (core_) {
    spa_hook_remove(&hooks_->core);
    pw_core_disconnect(core_);
    core_ = nullptr;
  }
}

std::string ServerConnection::serverVersion() const { return serverVersion_; }

// On the loop's thread, inside the core's own event: the server went away.
// The core is taken down from the timer, outside its event.
void ServerConnection::lost() {
  // Further reports of the same loss, before the timer has run, change nothing.
  if (lost_) return;
  lost_ = true;
  pipewireLog().error("the PipeWire server went away; connecting again");
  scheduleReconnect(0.0);
}

// The timer's work: forget the lost connection (the listener's proxies and
// streams die with the core), else try to connect again.
void ServerConnection::retry() {
  if (closed_) return;
  if (lost_) {
    lost_ = false;
    // These numbers belong to the old core; one from a new core could match and run a function
    // meant for the lost connection.
    afterSync_.clear();
    // The listener and the streams let go while the core still exists, since disconnecting it
    // destroys what they point to.
    if (listener_) listener_->disconnected();
    for (GraphStream* stream : streams_) stream->forget();
    dropLocked();
    scheduleReconnect(kReconnectSeconds);
    return;
  }
  if (core_) return;
  std::string reason;
  if (!connectLocked(reason)) {
    scheduleReconnect(kReconnectSeconds);
    return;
  }
  pipewireLog().info("connected to the PipeWire server again");
  // The registry was requested in connectLocked(), but its events are dispatched after this
  // callback returns, so connected() still comes first.
  if (listener_) listener_->connected();
}

void ServerConnection::scheduleReconnect(double seconds) {
  if (closed_) return;
  if (!hooks_->reconnect)
    hooks_->reconnect = pw_loop_add_timer(
        loop_->loop(), [](void* data, std::uint64_t) { static_cast<ServerConnection*>(data)->retry(); }, this);
  // A zero value would disarm the timer: the soonest is a nanosecond.
  const auto ns = static_cast<long>(seconds * 1e9);
  // 0.25 s becomes 0 whole seconds and 250,000,000 ns. With no interval given the timer fires
  // once, and retry() arms it again when another attempt is due.
  timespec value{ns / 1'000'000'000, ns > 0 ? ns % 1'000'000'000 : 1};
  pw_loop_update_timer(loop_->loop(), hooks_->reconnect, &value, nullptr, false);
}

}  // namespace pelorin::sim::pw

namespace pelorin::sim::pw {

void ServerConnection::addStream(GraphStream& stream) {
  pipewire::ThreadLoop::Lock lock(*loop_);
  streams_.insert(&stream);
  if (closed_) return;
  if (!hooks_->underrunLog)
    hooks_->underrunLog = pw_loop_add_timer(
        loop_->loop(), [](void* data, std::uint64_t) { static_cast<ServerConnection*>(data)->logUnderruns(); },
        this);
  // Fires after two seconds and then every two; adding another stream starts the count again.
  timespec period{kUnderrunLogSeconds, 0};
  pw_loop_update_timer(loop_->loop(), hooks_->underrunLog, &period, &period, false);
}

void ServerConnection::removeStream(GraphStream& stream) {
  pipewire::ThreadLoop::Lock lock(*loop_);
  // What was counted since the last tick is logged now, before the stream is gone. A stream that
  // is not in the set is passed over.
  if (GraphStream* s = &stream; streams_.erase(s) > 0)
    if (const std::uint64_t fresh = s->takeUnloggedUnderruns(); fresh > 0)
      pipewireLog().error("stream %s: %llu under-runs", s->name().c_str(), static_cast<unsigned long long>(fresh));
  // Nothing to watch: no wake-ups while idle.
  if (streams_.empty() && hooks_->underrunLog) {
    timespec off{0, 0};
    pw_loop_update_timer(loop_->loop(), hooks_->underrunLog, &off, nullptr, false);
  }
}

void ServerConnection::logUnderruns() {
  for (GraphStream* stream : streams_)
    if (const std::uint64_t fresh = stream->takeUnloggedUnderruns(); fresh > 0)
      pipewireLog().error("stream %s: %llu under-runs", stream->name().c_str(), static_cast<unsigned long long>(fresh));
}

}  // namespace pelorin::sim::pw
