#include "PluginDeviceFeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DeviceIOLoop.h"

namespace pelorin::sim {

namespace {

// The lowest device rate a cycle may run at, for sizing the held frames.
constexpr double kLowestDeviceRate = 8000.0;

}  // namespace

PluginDeviceFeed::PluginDeviceFeed(RenderProc render, void* refCon, const StreamFormat& clientFormat)
    : render_(render),
      refCon_(refCon),
      clientRate_(clientFormat.sampleRate),
      channels_(clientFormat.channelsPerFrame),
      capacity_(static_cast<std::uint32_t>(std::ceil(DeviceIOLoop::kMaxFrames * clientRate_ / kLowestDeviceRate)) + 2),
      held_(std::size_t{capacity_} * channels_, 0.0f) {}

void PluginDeviceFeed::pull(std::uint32_t frames, HostTime at) noexcept {
  float* target = held_.data() + std::size_t{heldFrames_} * channels_;
  const std::size_t bytes = sizeof(float) * std::size_t{frames} * channels_;
  std::memset(target, 0, bytes);
  if (render_) {
    list_.numberBuffers = 1;
    list_.buffers[0] = {channels_, static_cast<std::uint32_t>(bytes), target};
    std::uint32_t flags = 0;
    const AudioTimeStamp stamp{sampleTime_, at, 1.0};
    render_(refCon_, &flags, &stamp, 0, frames, &list_);
  }
  heldFrames_ += frames;
  sampleTime_ += frames;
}

void PluginDeviceFeed::renderOutput(float* interleaved, const IOCycle& cycle) noexcept {
  const std::uint32_t n = cycle.frameCount;
  std::fill_n(interleaved, std::size_t{n} * 2, 0.0f);
  if (n == 0 || !(cycle.sampleRate > 0)) return;
  const double step = clientRate_ / cycle.sampleRate;  // client frames per device frame

  // The held frames must reach past the cycle's last device frame (and its
  // right-hand neighbour when it falls between two), and cover every frame
  // the cycle moves past.
  const double last = position_ + (n - 1) * step;
  const auto lastIndex = static_cast<std::uint64_t>(std::floor(last));
  const std::uint64_t needed = std::max<std::uint64_t>(lastIndex + (last > static_cast<double>(lastIndex) ? 2 : 1),
                                                       static_cast<std::uint64_t>(std::floor(position_ + n * step)));
  if (needed > capacity_) return;  // a cycle longer than the host ever runs
  if (needed > heldFrames_) {
    // The first new frame sounds (its index - position) client frames into the cycle.
    const double lead = (heldFrames_ - position_) / clientRate_;
    const auto at = cycle.hostTime + static_cast<HostTime>(std::llround(std::max(0.0, lead) * kHostTicksPerSecond));
    pull(static_cast<std::uint32_t>(needed - heldFrames_), at);
  }

  const std::uint32_t right = channels_ > 1 ? 1 : 0;
  for (std::uint32_t j = 0; j < n; ++j) {
    const double x = position_ + j * step;
    const auto i = static_cast<std::size_t>(x);
    const auto f = static_cast<float>(x - static_cast<double>(i));
    float* out = interleaved + std::size_t{j} * 2;
    if (f == 0.0f) {
      out[0] = sample(i, 0);
      out[1] = sample(i, right);
    } else {
      out[0] = sample(i, 0) + f * (sample(i + 1, 0) - sample(i, 0));
      out[1] = sample(i, right) + f * (sample(i + 1, right) - sample(i, right));
    }
  }

  // Drop the frames the cycle moved past.
  position_ += n * step;
  const auto consumed = static_cast<std::uint32_t>(std::min<double>(std::floor(position_), heldFrames_));
  position_ -= consumed;
  heldFrames_ -= consumed;
  std::memmove(held_.data(), held_.data() + std::size_t{consumed} * channels_,
               sizeof(float) * std::size_t{heldFrames_} * channels_);
}

}  // namespace pelorin::sim
