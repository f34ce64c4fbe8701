/*
 * Turns the audio of one PipeWire node into a list of click times. The constructor opens a capture
 * stream whose events carry a pointer to the Stream state; PipeWire's data thread then runs
 * process(), which measures each buffer and records the clicks in it, while the accessors are
 * called from other threads. The two sides share atomics and a fixed array, in which an entry is
 * written before the count that publishes it. The stream is created and destroyed under the loop's
 * lock.
 */
#include "ClickListener.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "pipewire/ThreadLoop.h"

namespace pelorin::bench {

namespace {
constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kChannels = 2;
// Room for the clicks is set aside up front, as the data thread must not allocate; clicks past
// this number are dropped.
constexpr std::size_t kMostClicks = 1024;
}  // namespace

struct ClickListener::Stream {
  explicit Stream(Options given) : options(std::move(given)) {}

  void process() noexcept;

  const Options options;
  pipewire::ThreadLoop loop{"bench-listener"};
  pw_stream* stream = nullptr;
  spa_hook hook{};
  pw_stream_events events{};
  // Set by the io_changed event; null until the server hands over its clock area.
  std::atomic<spa_io_position*> position{nullptr};

  std::array<Click, kMostClicks> heard{};
  std::atomic<std::size_t> count{0};
  std::atomic<std::uint64_t> cycles{0};
  std::atomic<float> peak{0};
  // Starts at the lowest value so that the first click counts whatever the clock reads.
  std::int64_t quietUntil = LLONG_MIN;  // data thread only
};

// On the data thread, once a cycle: no locks, no allocation.
void ClickListener::Stream::process() noexcept {
  pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
  if (!buffer) return;
  spa_data& data = buffer->buffer->datas[0];
  if (data.data && data.chunk) {
    Click cycle;
    if (const spa_io_position* p = position.load(std::memory_order_acquire)) {
      cycle = {static_cast<std::int64_t>(p->clock.nsec), static_cast<std::uint32_t>(p->clock.duration),
               p->clock.rate.denom};
    } else {
      // Without the graph's clock the stream's own time stands in, and the click's quantum and
      // rate stay 0.
      pw_time time{};
      pw_stream_get_time_n(stream, &time, sizeof time);
      cycle.at = time.now;
    }
    // Offset and size come from the producer, so both are held within the buffer. With maxsize
    // 8192, offset 4096 and size 8192, the size becomes 4096: 512 stereo frames of 8 bytes.
    const std::uint32_t offset = std::min(data.chunk->offset, data.maxsize);
    const std::uint32_t size = std::min(data.chunk->size, data.maxsize - offset);
    const auto* samples = reinterpret_cast<const float*>(static_cast<const char*>(data.data) + offset);
    const std::uint32_t frames = size / (kChannels * sizeof(float));
    const auto quietNs = static_cast<std::int64_t>(options.quietSeconds * 1e9);
    float loudest = peak.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < frames; ++i) {
      const float level = std::max(std::fabs(samples[i * kChannels]), std::fabs(samples[i * kChannels + 1]));
      loudest = std::max(loudest, level);
      // Multiplied before the division to keep whole nanoseconds: frame 480 lies 10,000,000 ns
      // into the cycle.
      const std::int64_t at = cycle.at + static_cast<std::int64_t>(i) * 1'000'000'000 / kRate;
      if (level < options.threshold || at < quietUntil) continue;
      // The quiet time runs from the click's first sample and later loud samples do not extend it,
      // so a sound that outlasts it is counted again.
      quietUntil = at + quietNs;
      const std::size_t n = count.load(std::memory_order_relaxed);
      if (n == heard.size()) continue;
      heard[n] = {at, cycle.quantum, cycle.rate};
      // Pairs with the acquire in clicks(): a reader that sees the new count also sees the entry.
      count.store(n + 1, std::memory_order_release);
    }
    peak.store(loudest, std::memory_order_relaxed);
    cycles.fetch_add(1, std::memory_order_relaxed);
  }
  pw_stream_queue_buffer(stream, buffer);
}

ClickListener::ClickListener(Options options) : stream_(std::make_unique<Stream>(std::move(options))) {
  Stream& s = *stream_;
  s.events.version = PW_VERSION_STREAM_EVENTS;
  s.events.process = [](void* self) { static_cast<Stream*>(self)->process(); };
  // An area too small for a spa_io_position is treated as none.
  s.events.io_changed = [](void* self, std::uint32_t id, void* area, std::uint32_t size) {
    if (id == SPA_IO_Position)
      static_cast<Stream*>(self)->position.store(size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area)
                                                                                 : nullptr,
                                                 std::memory_order_release);
  };
  pw_properties* props =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_NODE_NAME,
                        "pelorin-bench-listener", PW_KEY_TARGET_OBJECT, s.options.target.c_str(),
                        PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
  if (s.options.monitor) pw_properties_set(props, PW_KEY_STREAM_CAPTURE_SINK, "true");

  s.loop.lock();
  s.stream = pw_stream_new_simple(s.loop.loop(), "pelorin-bench-listener", props, &s.events, &s);
  if (s.stream) {
    std::uint8_t bytes[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
    spa_audio_info_raw info{};
    // Only this one format is offered, so process() can rely on interleaved float stereo at kRate.
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = kRate;
    info.channels = kChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    pw_stream_connect(s.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                   PW_STREAM_FLAG_RT_PROCESS),
                      params, 1);
  }
  s.loop.unlock();
  // Starts even when no stream could be made; cycles() then stays 0.
  s.loop.start();
}

ClickListener::~ClickListener() {
  Stream& s = *stream_;
  // The stream goes while its loop still exists, so process() cannot run on freed state.
  s.loop.lock();
  if (s.stream) pw_stream_destroy(s.stream);  // and the context it made
  s.loop.unlock();
  s.loop.stop();
}

std::uint64_t ClickListener::cycles() const { return stream_->cycles.load(std::memory_order_relaxed); }

std::vector<ClickListener::Click> ClickListener::clicks() const {
  const std::size_t n = stream_->count.load(std::memory_order_acquire);
  return {stream_->heard.begin(), stream_->heard.begin() + static_cast<std::ptrdiff_t>(n)};
}

float ClickListener::peak() const { return stream_->peak.load(std::memory_order_relaxed); }

}  // namespace pelorin::bench
