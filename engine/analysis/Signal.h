#pragma once
// A signal read a stretch at a time, so that the analysis stages never hold a
// whole song: the mono mix and the rate conversions are worked out for the
// stretch being read, with exactly the arithmetic of their whole-song forms
// (mono_mix, convert_rate), so the results are the same to the last bit.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace veltrum {

struct Signal {
  std::size_t length = 0;
  // Writes samples [start, start + out.size()) into `out`; the range lies
  // inside the signal.
  std::function<void(std::size_t start, std::span<float> out)> read;
};

// The samples of a sequence (which must outlive the signal).
Signal signal_of(const std::vector<float>& samples);

// The mono mix: the average of all channels over the shortest one's length.
Signal mono_signal(const std::vector<std::vector<float>>& channels);

// `source` at another rate, as convert_rate gives it: unchanged when empty or
// at the same rate, empty from a rate of 0.
Signal converted_signal(Signal source, std::uint32_t source_rate, std::uint32_t target_rate);

// Reads the whole signal in blocks of `block` samples, in order.
void for_each_block(const Signal& signal, std::size_t block, const std::function<void(std::span<const float>)>& use);

}  // namespace veltrum
