/*
 * Runs the equalizer's biquads over planar blocks and swaps in a new filter list when the number
 * of bands changes. updateFilters() edits or replaces the list on the main thread; process() picks
 * up the current one through takeForRender(), which never waits for the lock. Replaced lists go
 * through retire(), which keeps them until their last other holder lets go.
 */
#include "EqualizerFilterBank.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace pelorin::audio {

// Starts with an empty list, not a null one, because updateFilters() reads the current list's size
// without a check.
EqualizerFilterBank::EqualizerFilterBank(double sampleRate)
    : sampleRate_(sampleRate), renderFilters_(std::make_shared<const FilterList>()) {}

bool EqualizerFilterBank::useInstructionSet(InstructionSet set) {
  if (!instructionSetSupported(set)) return false;
  instructionSet_.store(set, std::memory_order_relaxed);
  return true;
}

std::shared_ptr<const EqualizerFilterBank::FilterList> EqualizerFilterBank::liveFilters() const {
  std::lock_guard lock(filterLock_);
  return renderFilters_;
}

void EqualizerFilterBank::updateFilters(const std::vector<BandConfig>& bands) {
  auto apply = [](BiquadFilter& filter, const BandConfig& band) {
    filter.filterType = band.filterType;
    filter.frequency = band.frequency;
    filter.gain = band.gain;
    filter.q = band.q;
    filter.bypass = band.bypass;
    filter.updateCoefficients();
  };

  const auto current = liveFilters();
  if (current->size() == bands.size()) {
    // The list is const but the filters it points to are not, so they can be edited without a
    // swap.
    for (std::size_t i = 0; i < bands.size(); ++i) apply(*(*current)[i], bands[i]);
    return;
  }

  auto list = std::make_shared<FilterList>();
  list->reserve(bands.size());
  for (const BandConfig& band : bands) {
    auto filter = std::make_unique<BiquadFilter>(sampleRate_);
    apply(*filter, band);
    list->push_back(std::move(filter));
  }
  // The old list is moved out under the lock and retired after it, so the lock covers only a
  // pointer exchange.
  std::shared_ptr<const FilterList> old;
  {
    std::lock_guard lock(filterLock_);
    old = std::exchange(renderFilters_, std::move(list));
  }
  retire(std::move(old));
}

void EqualizerFilterBank::retire(std::shared_ptr<const FilterList> old) {
  retired_.push_back(std::move(old));
  // A count of 1 means only retired_ still holds the list. One the render thread still holds stays
  // until a later change of band count calls this again.
  std::erase_if(retired_, [](const auto& list) { return list.use_count() == 1; });
}

std::shared_ptr<const EqualizerFilterBank::FilterList> EqualizerFilterBank::takeForRender() noexcept {
  // After 16 failed tries the pass runs the list it held before. If there is none yet, process()
  // gets null and applies only the global gain.
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (filterLock_.tryLock()) {
      renderHeld_ = renderFilters_;  // the old value is still held by retired_
      filterLock_.unlock();
      break;
    }
  }
  return renderHeld_;
}

void EqualizerFilterBank::process(float* buffer, std::uint32_t frames, std::uint32_t channels) noexcept {
  if (!enabled_.load(std::memory_order_relaxed)) return;
  const auto filters = takeForRender();
  const double globalGain = globalGain_.load(std::memory_order_relaxed);
  // NaN counts as "not 0": only an exact 0 dB skips the multiplication.
  const bool applyGain = !(globalGain == 0.0);
  // Decibels to an amplitude factor: 20 dB gives 10, -20 dB gives 0.1.
  const float g = static_cast<float>(std::pow(10.0, globalGain / 20.0));
  if (filters && channels == 2) {
    // Every band over both channels in one pass: the sections' recurrences
    // run side by side instead of one after the other.
    BiquadFilter::processStereoChain(*filters, buffer, buffer + frames, frames,
                                     instructionSet_.load(std::memory_order_relaxed));
  } else if (filters) {
    for (std::uint32_t c = 0; c < channels; ++c)
      for (const auto& filter : *filters)
        filter->process(buffer + static_cast<std::size_t>(c) * frames, frames, static_cast<int>(c));
  }
  if (applyGain)
    for (std::size_t i = 0; i < static_cast<std::size_t>(channels) * frames; ++i) buffer[i] *= g;
}

}  // namespace pelorin::audio
