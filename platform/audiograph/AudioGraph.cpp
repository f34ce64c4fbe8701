/*
 * Mixes the scheduled audio of the connected players into interleaved stereo, for an output unit
 * or for a caller's buffer. Each render request is cut into chunks; the players add their frames
 * to two scratch planes, which are then interleaved. mutex_ covers the connections, the rate and
 * those planes. PlayerNode takes no lock itself, so once a player is attached its calls need to go
 * through change().
 */
#include "AudioGraph.h"

#include <algorithm>
#include <cmath>

#include "AudioComponentDescription.h"
#include "AudioSystem.h"
#include "OutputUnit.h"

namespace pelorin::audiograph {

// Replaces what was scheduled and leaves playing_ as it was. The end is clipped to the data: start
// 900 and count 500 of 1000 frames play 900 to 999.
void PlayerNode::scheduleSegment(std::shared_ptr<const AudioData> data, std::int64_t start, std::int64_t count,
                                 HostTime at) {
  data_ = std::move(data);
  next_ = start;
  end_ = std::min(start + count, data_->length());
  startAt_ = at;
}

// The later time wins: a segment scheduled for 500 and played at 300 starts at 500.
void PlayerNode::play(HostTime at) {
  startAt_ = std::max(startAt_, at);
  playing_ = true;
}

void PlayerNode::stop() {
  playing_ = false;
  data_.reset();
  next_ = end_ = 0;
}

void PlayerNode::renderAdd(HostTime blockStart, double rate, std::uint32_t frames, float gain, float* left,
                           float* right) {
  if (!playing_ || !data_ || next_ >= end_) return;
  // The first frame of the block at or after the start time.
  std::int64_t offset = 0;
  // A start 10 ms into the block at 48000 Hz gives offset 480. A block of 256 frames then returns
  // with startAt_ kept, so a later block works it out again.
  if (startAt_ > blockStart) {
    offset = static_cast<std::int64_t>(
        std::llround(static_cast<double>(startAt_ - blockStart) * rate / static_cast<double>(sim::kHostTicksPerSecond)));
    if (offset >= frames) return;
  }
  const std::int64_t n = std::min<std::int64_t>(frames - offset, end_ - next_);
  const auto& planes = data_->planes;
  const float* l = planes[0].data() + next_;
  const float* r = planes.size() > 1 ? planes[1].data() + next_ : l;
  for (std::int64_t i = 0; i < n; ++i) {
    left[offset + i] += gain * l[i];
    right[offset + i] += gain * r[i];
  }
  next_ += n;
  // Later blocks continue where this one ended.
  startAt_ = 0;
}

AudioGraph::AudioGraph() = default;
// The unit's callback holds a raw pointer to this graph, so the unit has to stop before the
// members go.
AudioGraph::~AudioGraph() { stop(); }

void AudioGraph::attach(const std::shared_ptr<PlayerNode>& player, const std::shared_ptr<MixerNode>& mixer) {
  std::lock_guard lock(mutex_);
  connections_.push_back({player, mixer});
}

void AudioGraph::detach(const std::shared_ptr<PlayerNode>& player) {
  std::lock_guard lock(mutex_);
  std::erase_if(connections_, [&](const Connection& c) { return c.player == player; });
}

void AudioGraph::setSampleRate(double rate) {
  std::lock_guard lock(mutex_);
  rate_ = rate;
}

void AudioGraph::render(HostTime at, std::uint32_t frames, float* out) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  // No player advances in a skipped block, so its audio resumes at the same frame.
  if (!lock.owns_lock()) {
    std::fill(out, out + 2 * frames, 0.0f);
    return;
  }
  for (std::uint32_t done = 0; done < frames;) {
    const std::uint32_t n = std::min(kChunk, frames - done);
    std::fill(left_.begin(), left_.begin() + n, 0.0f);
    std::fill(right_.begin(), right_.begin() + n, 0.0f);
    // Each chunk has its own start time: at 44100 Hz the second begins 1024 / 44100 s, about 23
    // ms, after `at`.
    const HostTime chunkStart =
        at + static_cast<HostTime>(std::llround(done * static_cast<double>(sim::kHostTicksPerSecond) / rate_));
    for (auto& c : connections_) c.player->renderAdd(chunkStart, rate_, n, c.mixer->outputVolume(), left_.data(), right_.data());
    for (std::uint32_t i = 0; i < n; ++i) {
      out[2 * (done + i)] = left_[i];
      out[2 * (done + i) + 1] = right_[i];
    }
    done += n;
  }
}

sim::Status AudioGraph::renderOutput(void* refCon, std::uint32_t*, const sim::AudioTimeStamp* timeStamp,
                                     std::uint32_t, std::uint32_t frames, sim::AudioBufferList* data) {
  auto* graph = static_cast<AudioGraph*>(refCon);
  graph->render(timeStamp->hostTime, frames, static_cast<float*>(data->buffers[0].data));
  return 0;
}

bool AudioGraph::start(sim::AudioSystem& system) {
  if (output_) return true;
  auto unit = system.newOutputUnit(sim::component::kHALOutput);
  if (!unit) return false;
  auto& output = *unit;
  if (output->setStreamFormat(sim::scope::kInput, 0, sim::StreamFormat::interleavedFloat(rate_, 2)) != 0 ||
      output->setRenderCallback(sim::scope::kInput, 0, {&AudioGraph::renderOutput, this}) != 0 ||
      output->initialize() != 0 || output->start() != 0)
    return false;
  // Kept only once all steps succeeded; otherwise output_ stays null and start() can be tried
  // again.
  output_ = std::move(output);
  return true;
}

void AudioGraph::stop() {
  if (!output_) return;
  output_->stop();
  output_->uninitialize();
  output_.reset();
}

}  // namespace pelorin::audiograph
