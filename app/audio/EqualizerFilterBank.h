#pragma once
// The equalizer's filters as the render thread sees them: a list of biquads
// (one per band) handed over as a whole under a short lock, plus the on/off
// switch and global gain as atomics. Free of Qt so the render path and its
// tests need nothing else.
#include <atomic>
#include <memory>
#include <vector>

#include "BandConfig.h"
#include "BiquadFilter.h"
#include "core/UnfairLock.h"

namespace pelorin::audio {

class EqualizerFilterBank {
 public:
  using FilterList = std::vector<std::unique_ptr<BiquadFilter>>;

  explicit EqualizerFilterBank(double sampleRate = 48000.0);

  // Main thread. Same band count: each live filter takes its band's values in
  // place and keeps its history. Other count: a new list of new filters
  // replaces the old one (all histories start at zero).
  void updateFilters(const std::vector<BandConfig>& bands);

  void setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
  bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }
  void setGlobalGain(double gain) { globalGain_.store(gain, std::memory_order_relaxed); }
  double globalGain() const { return globalGain_.load(std::memory_order_relaxed); }
  void setSampleRate(double rate) { sampleRate_ = rate; }  // for filters made from now on
  double sampleRate() const { return sampleRate_; }

  // Render thread: channel-planar buffer, channel c at c * frames.
  void process(float* buffer, std::uint32_t frames, std::uint32_t channels) noexcept;

  // The instructions the filters run on: the widest the processor has,
  // unless tests and benchmarks choose another. False (and no change) when
  // the processor lacks them.
  bool useInstructionSet(InstructionSet set);
  InstructionSet instructionSet() const { return instructionSet_.load(std::memory_order_relaxed); }

  // Main thread, for tests: the live list.
  std::shared_ptr<const FilterList> liveFilters() const;

 private:
  std::shared_ptr<const FilterList> takeForRender() noexcept;
  void retire(std::shared_ptr<const FilterList> old);

  std::atomic<bool> enabled_{true};
  std::atomic<double> globalGain_{0.0};
  std::atomic<InstructionSet> instructionSet_{bestInstructionSet()};
  double sampleRate_;

  mutable UnfairLock filterLock_;
  std::shared_ptr<const FilterList> renderFilters_;  // guarded by filterLock_

  // Main thread: lists that were replaced. They are freed here once nobody
  // else holds them, so the render thread never frees memory.
  std::vector<std::shared_ptr<const FilterList>> retired_;

  // Render thread: the list of the previous pass, used when the lock is busy.
  std::shared_ptr<const FilterList> renderHeld_;
};

}  // namespace pelorin::audio
