/*
 * Runs stereo audio through a list of effect units in place, while another thread may replace the
 * list. publish() swaps in a new snapshot and keeps the old one in retired_ until collectRetired()
 * finds that process() is not using it. Each unit pulls its input through inputCallback() from the
 * pointers process() sets just before rendering.
 */
#include "EffectChain.h"

#include <algorithm>
#include <utility>

#include "StereoInputFeed.h"

namespace pelorin::audio {

EffectChain::EffectChain()
    : live_(std::make_unique<Snapshot>()), tempLeft_(kMaxFrames, 0.0f), tempRight_(kMaxFrames, 0.0f) {
  // The empty snapshot means process() has something to acquire before the first publish().
  current_.store(live_.get());
}

EffectChain::~EffectChain() = default;

units::Status EffectChain::configure(units::EffectUnit& unit) {
  // The results of the property calls are not checked: a unit that cannot take
  // them fails its initialisation.
  const auto format = units::StreamFormat::planarFloat(kSampleRate, kChannels);
  unit.setStreamFormat(units::Scope::input, 0, format);
  unit.setStreamFormat(units::Scope::output, 0, format);
  unit.setMaximumFramesPerSlice(kMaxFrames);
  unit.setInputCallback(&EffectChain::inputCallback, this);
  // Comes last, since the format, slice size and callback must be in place when the unit
  // initialises.
  return unit.initialize();
}

void EffectChain::publish(std::vector<Entry> entries) {
  auto next = std::make_unique<Snapshot>();
  next->entries = std::move(entries);
  // The swap must precede the read of inUse_ in collectRetired(). A renderer that announces the
  // old snapshot after that read then finds current_ changed and retries without touching it.
  current_.exchange(next.get(), std::memory_order_seq_cst);
  retired_.push_back(std::exchange(live_, std::move(next)));
  collectRetired();
}

std::size_t EffectChain::collectRetired() {
  // There is a single announcement slot, so only one thread may run process(). When it is null,
  // every retired snapshot is freed.
  const Snapshot* used = inUse_.load(std::memory_order_seq_cst);
  std::erase_if(retired_, [used](const std::unique_ptr<Snapshot>& s) { return s.get() != used; });
  return retired_.size();
}

EffectChain::Snapshot* EffectChain::acquire() noexcept {
  // Announce the snapshot, then check it is still the current one: a
  // snapshot replaced in between may already be on its way out.
  Snapshot* s = current_.load(std::memory_order_seq_cst);
  for (;;) {
    inUse_.store(s, std::memory_order_seq_cst);
    Snapshot* again = current_.load(std::memory_order_seq_cst);
    if (again == s) return s;
    s = again;
  }
}

void EffectChain::process(float* left, float* right, std::uint32_t frames) noexcept {
  const auto position = sampleTime_;
  // Advances before the early return, so the timeline keeps moving even when a call brings no
  // buffers.
  sampleTime_ += frames;
  if (!left || !right || frames == 0) return;
  Snapshot* snapshot = acquire();
  // Keeps the copies below within the kMaxFrames samples of the temporary buffers.
  const std::uint32_t n = std::min(frames, kMaxFrames);
  inputLeft_ = left;
  inputRight_ = right;
  inputFrames_ = n;
  const units::AudioTimeStamp time{position, 0, units::kTimeStampSampleTimeValid};
  for (const Entry& entry : snapshot->entries) {
    if (entry.bypassed || !entry.unit) continue;
    // The unit writes its output over left and right, so its input must come from a copy. The same
    // copy restores the signal if rendering fails, which makes a failing unit pass audio through.
    std::copy_n(left, n, tempLeft_.data());
    std::copy_n(right, n, tempRight_.data());
    inputLeft_ = tempLeft_.data();
    inputRight_ = tempRight_.data();
    inputFrames_ = n;
    bufferList_ = units::AudioBufferList::stereo(left, right, n);
    units::RenderFlags flags = 0;
    if (entry.unit->render(&flags, time, 0, n, bufferList_) != units::Status::ok) {
      std::copy_n(tempLeft_.data(), n, left);
      std::copy_n(tempRight_.data(), n, right);
    }
  }
  // Must follow the last use of the snapshot, as a publisher may free it from here on.
  inUse_.store(nullptr, std::memory_order_seq_cst);
}

units::Status EffectChain::inputCallback(void* context, units::RenderFlags*, const units::AudioTimeStamp*,
                                         std::uint32_t, std::uint32_t frames, units::AudioBufferList* data) {
  const auto* self = static_cast<const EffectChain*>(context);
  feedStereoInput(self->inputLeft_, self->inputRight_, self->inputFrames_, frames, data, PlanarSources::each);
  return units::Status::ok;
}

}  // namespace pelorin::audio
