/*
 * Runs one PipeWire stream and calls the owner's process function with interleaved float frames,
 * once per graph cycle on the data thread. The state a cycle uses sits in a GraphStreamCore apart
 * from the GraphStream, because a cycle that never returns must not have it freed underneath.
 * Stopping clears `active` and waits for `inProcess` to clear before the stream is destroyed; past
 * the time limit the core is let go and counted instead. Control calls take the loop lock, which
 * the data thread does not.
 */
#include "GraphStream.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/latency-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "ServerConnection.h"
#include "ServerDevice.h"
#include "SpaPods.h"
#include "PipeWireLog.h"

namespace pelorin::sim::pw {

namespace {
// Streams left behind with a cycle that has not come back.
std::atomic<std::size_t> streamsLetGo{0};
}  // namespace

// All that a cycle touches. PipeWire holds pointers to this object, its hook and its event table,
// so it must not move or be freed while the stream exists.
struct GraphStreamCore {
  GraphStreamSpec spec;
  pw_stream* stream = nullptr;
  spa_hook hook{};
  pw_stream_events events{};
  std::atomic<bool> active{true};
  std::atomic<bool> inProcess{false};
  std::atomic<std::uint64_t> underruns{0};
  // Total already handed out by takeUnloggedUnderruns(); not atomic, so that method has one caller
  // at a time.
  std::uint64_t logged = 0;
  std::atomic<std::uint32_t> nodeId{0};
  // Both letGo() and the returning cycle may take the stream off the count. Each does so by
  // exchanging this flag, so only one of them finds it set.
  std::atomic<bool> countedAsLetGo{false};
  HostTime lastCycle = 0;  // data thread only
  double lastPeriod = 0;   // data thread only, nanoseconds

  static void onProcess(void* data) noexcept { static_cast<GraphStreamCore*>(data)->process(); }
  void process() noexcept;
  void cycle(pw_buffer& buffer, HostTime now) noexcept;
};

namespace {

HostTime monotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<HostTime>(ts.tv_sec) * kHostTicksPerSecond + static_cast<HostTime>(ts.tv_nsec);
}


}  // namespace

void GraphStreamCore::process() noexcept {
  // The destructor clears `active` and then waits while `inProcess` is set:
  // set it first, then look.
  inProcess.store(true, std::memory_order_seq_cst);
  if (active.load(std::memory_order_seq_cst)) {
    const HostTime now = monotonicNow();
    // A gap of more than two and a half periods counts as one underrun, however many cycles it
    // swallowed. With 480 frames at 48000 Hz the period is 10 ms, so the limit is 25 ms. The first
    // cycle has nothing to compare with and is skipped.
    if (lastCycle > 0 && lastPeriod > 0 && static_cast<double>(now - lastCycle) > 2.5 * lastPeriod)
      underruns.fetch_add(1, std::memory_order_relaxed);
    lastCycle = now;
    if (pw_buffer* buffer = pw_stream_dequeue_buffer(stream)) {
      cycle(*buffer, now);
      // Queued even when cycle() found nothing usable in it; a buffer that is kept back would be
      // lost to the stream.
      pw_stream_queue_buffer(stream, buffer);
    } else {
      underruns.fetch_add(1, std::memory_order_relaxed);
    }
  }
  inProcess.store(false, std::memory_order_seq_cst);
  // A cycle that was let go has come back.
  if (countedAsLetGo.exchange(false)) streamsLetGo.fetch_sub(1);
}

void GraphStreamCore::cycle(pw_buffer& buffer, HostTime now) noexcept {
  spa_buffer* b = buffer.buffer;
  if (!b || b->n_datas < 1 || !b->datas[0].data || !b->datas[0].chunk) return;
  spa_data& d = b->datas[0];
  // Four bytes for each float sample, channels interleaved. create() has refused a channel count
  // of 0, so the divisions below are sound.
  const std::uint32_t stride = 4 * spec.channels;
  std::uint32_t frames = 0;
  if (spec.produces) {
    // Fills no more than the buffer holds, the process function may be given, or the server asks
    // for; a request of 0 means it named no amount. In stereo the stride is 8, so 8192 bytes hold
    // 1024 frames; a request for 256 yields 256 frames and a chunk of 2048 bytes, if kMaxFrames
    // allows it.
    frames = std::min(d.maxsize / stride, GraphStream::kMaxFrames);
    if (buffer.requested > 0) frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, buffer.requested));
    spec.process(spec.context, static_cast<float*>(d.data), frames, now);
    d.chunk->offset = 0;
    d.chunk->stride = static_cast<std::int32_t>(stride);
    d.chunk->size = frames * stride;
    buffer.size = frames;
  } else {
    // Offset and size come from the other side of the graph, so both are cut to the mapped memory.
    // With 4096 bytes mapped, offset 1024 and size 4096, 3072 bytes remain, which is 384 stereo
    // frames.
    const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
    frames = std::min(size / stride, GraphStream::kMaxFrames);
    spec.process(spec.context, reinterpret_cast<float*>(static_cast<char*>(d.data) + offset), frames, now);
  }
  const double rate = spec.rate > 0 ? spec.rate : 48000.0;
  // The length of this cycle in nanoseconds, against which process() measures the next gap. A
  // cycle of 0 frames sets 0, which turns that check off for the next one.
  lastPeriod = frames * 1e9 / rate;
}

std::unique_ptr<GraphStream> openUnitStream(ServerConnection& connection, const UnitStreamRequest& request,
                                            const std::string& target) {
  GraphStreamSpec spec;
  spec.name = request.name;
  spec.produces = request.direction == scope::kOutput;
  // The stream is tied to the target node: with node.dont-reconnect the session manager does not
  // move it to another device when the target goes away.
  spec.properties = {{"target.object", target},
                     {"node.dont-reconnect", "true"},
                     {"application.id", "com.brennick.pelorin"},
                     {"application.name", "Pelorin"}};
  spec.rate = request.format.sampleRate;
  spec.channels = request.format.channelsPerFrame;
  spec.latencyFrames = request.periodFrames;
  spec.process = request.process;
  spec.context = request.context;
  std::string error;
  auto stream = GraphStream::create(connection, std::move(spec), error);
  if (!stream) pipewireLog().error("no stream to %s: %s", target.c_str(), error.c_str());
  return stream;
}

// Returns null with `error` set on failure, and the connection then knows nothing of the stream.
// It takes no loop lock itself, so a caller on another thread must hold it.
std::unique_ptr<GraphStream> GraphStream::create(ServerConnection& connection, GraphStreamSpec spec,
                                                 std::string& error) {
  pw_core* core = connection.core();
  if (!core) {
    error = "not connected to the PipeWire server";
    return nullptr;
  }
  if (spec.channels < 1 || spec.channels > kMaxChannels || !spec.process) {
    error = "no usable stream format";
    return nullptr;
  }
  auto state = std::make_unique<GraphStreamCore>();
  state->spec = std::move(spec);
  const GraphStreamSpec& s = state->spec;
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                           s.produces ? "Playback" : "Capture", PW_KEY_NODE_NAME, s.name.c_str(),
                                           PW_KEY_NODE_DESCRIPTION,
                                           (s.description.empty() ? s.name : s.description).c_str(), nullptr);
  const auto latencyRate = static_cast<unsigned>(s.rate > 0 ? s.rate : 48000.0);
  pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%u/%u", s.latencyFrames, latencyRate);
  // Set last, so the caller's properties replace the ones above where the keys are the same.
  for (const auto& [key, value] : s.properties) pw_properties_set(props, key.c_str(), value.c_str());
  // The stream takes over `props`, even when it cannot be made, so they are not freed here.
  state->stream = pw_stream_new(core, s.name.c_str(), props);
  if (!state->stream) {
    error = std::string("no stream: ") + std::strerror(errno);
    return nullptr;
  }
  state->events.version = PW_VERSION_STREAM_EVENTS;
  state->events.process = &GraphStreamCore::onProcess;
  state->events.state_changed = [](void* data, pw_stream_state, pw_stream_state now, const char* message) {
    auto* self = static_cast<GraphStreamCore*>(data);
    // The server assigns the node ID only after the stream has connected, so it is read again at
    // each change of state.
    self->nodeId.store(pw_stream_get_node_id(self->stream), std::memory_order_relaxed);
    if (now == PW_STREAM_STATE_ERROR)
      pipewireLog().error("stream %s failed: %s", self->spec.name.c_str(), message ? message : "");
  };
  pw_stream_add_listener(state->stream, &state->hook, &state->events, state.get());

  std::uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[1] = {buildAudioFormat(builder, SPA_PARAM_EnumFormat, s.rate, s.channels)};
  // RT_PROCESS puts the process callback on the data thread, which is why stopping needs the
  // `active` and `inProcess` exchange. MAP_BUFFERS makes the data pointers readable in cycle().
  const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                  PW_STREAM_FLAG_RT_PROCESS);
  if (const int res = pw_stream_connect(state->stream, s.produces ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT,
                                        PW_ID_ANY, flags, params, 1);
      res < 0) {
    // The call returns a negative errno value, hence the changed sign.
    error = std::string("stream did not connect: ") + std::strerror(-res);
    pw_stream_destroy(state->stream);
    return nullptr;
  }
  // Moving the unique_ptr leaves the core at its address, which the listener and the process
  // callback already hold.
  std::unique_ptr<GraphStream> stream(new GraphStream(connection, std::move(state)));
  connection.addStream(*stream);
  return stream;
}

GraphStream::GraphStream(ServerConnection& connection, std::unique_ptr<GraphStreamCore> core)
    : connection_(connection), core_(std::move(core)) {}

GraphStream::~GraphStream() {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  // Taken off the connection's list first, so the connection cannot reach a stream that is half
  // torn down.
  connection_.removeStream(*this);
  if (!stopLocked()) letGo();
}

// True means that no cycle runs now or will run the owner's process function later, so its context
// may be freed. False means that a cycle may still be inside it; once let go, the answer stays
// false and cycleReturned() tells when it is out.
bool GraphStream::stop() {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  if (letGo_) return false;
  if (stopLocked()) return true;
  letGo();
  return false;
}

// The stuck cycle still uses the stream's state: it is kept (never freed)
// and counted until the cycle comes back.
void GraphStream::letGo() {
  pipewireLog().error("stream %s: a cycle never returned; the stream is left behind", core_->spec.name.c_str());
  letGo_ = core_.release();
  // Counted before the flag is set. The other way round, a returning cycle could subtract first
  // and take the unsigned count below 0.
  streamsLetGo.fetch_add(1);
  letGo_->countedAsLetGo = true;
  // It may have come back just now, before it could see it was counted.
  if (!letGo_->inProcess.load() && letGo_->countedAsLetGo.exchange(false)) streamsLetGo.fetch_sub(1);
  // Its stream is null, so stopLocked(), setRate() and setPlaybackLatency() have nothing to do,
  // and the name and underrun count start out empty.
  core_ = std::make_unique<GraphStreamCore>();  // an empty one, for what follows
}

bool GraphStream::cycleReturned() const { return !letGo_ || !letGo_->inProcess.load(std::memory_order_acquire); }

std::size_t GraphStream::cyclesLetGo() { return streamsLetGo.load(); }

// Needs the loop lock. On a timeout it returns false with the stream still there, but `active`
// stays false, so later cycles come and go without calling the owner.
bool GraphStream::stopLocked() {
  if (!core_->stream) return true;
  core_->active.store(false, std::memory_order_seq_cst);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStopWaitSeconds);
  while (core_->inProcess.load(std::memory_order_seq_cst)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pw_stream_destroy(core_->stream);
  core_->stream = nullptr;
  return true;
}

// Drops the stream but not the object, and leaves it on the connection's list. Takes no lock
// itself, so the caller must hold it or be on the loop's thread.
void GraphStream::forget() {
  if (!stopLocked()) letGo();
}

std::uint32_t GraphStream::nodeId() const { return core_->nodeId.load(std::memory_order_relaxed); }

std::uint64_t GraphStream::underruns() const { return core_->underruns.load(std::memory_order_relaxed); }

std::uint64_t GraphStream::takeUnloggedUnderruns() {
  const std::uint64_t total = underruns();
  // With 7 underruns in total and 5 handed out before, this gives 2, and the next call starts from
  // 7.
  const std::uint64_t fresh = total - core_->logged;
  core_->logged = total;
  return fresh;
}

const std::string& GraphStream::name() const { return core_->spec.name; }

// Offers the new rate as the stream's only format, so that the server negotiates again without the
// stream being made anew. An unchanged rate is skipped to spare that.
void GraphStream::setRate(double rate) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  if (!core_->stream || rate == core_->spec.rate) return;
  core_->spec.rate = rate;
  std::uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[1] = {buildAudioFormat(builder, SPA_PARAM_EnumFormat, rate, core_->spec.channels)};
  pw_stream_update_params(core_->stream, params, 1);
}

void GraphStream::setPlaybackLatency(std::uint32_t frames) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  if (!core_->stream) return;
  spa_latency_info info{};
  info.direction = SPA_DIRECTION_INPUT;
  // A fixed latency in frames, so smallest and largest are the same. The quantum and nanosecond
  // parts stay 0, and the figure does not grow with the graph's period.
  info.min_rate = info.max_rate = frames;
  std::uint8_t buffer[256];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[1] = {spa_latency_build(&builder, SPA_PARAM_Latency, &info)};
  pw_stream_update_params(core_->stream, params, 1);
}

}  // namespace pelorin::sim::pw
