/*
 * Builds signals as a length plus a function that works out any stretch on demand. signal_of and
 * mono_signal refer to the caller's vectors, while converted_signal owns its source and pulls from
 * it on each read, so signals can be chained. Reads do no bounds checks: callers stay inside the
 * length, as for_each_block does.
 */
#include "Signal.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace veltrum {

Signal signal_of(const std::vector<float>& samples) {
  return {samples.size(), [&samples](std::size_t start, std::span<float> out) {
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start), out.size(), out.begin());
          }};
}

Signal mono_signal(const std::vector<std::vector<float>>& channels) {
  // An empty Signal has no read function, so callers must look at the length before reading.
  if (channels.empty()) return {};
  std::size_t length = SIZE_MAX;
  for (const auto& c : channels) length = std::min(length, c.size());
  return {length, [&channels](std::size_t start, std::span<float> out) {
            const float count = static_cast<float>(channels.size());
            std::fill(out.begin(), out.end(), 0.0f);
            for (const auto& c : channels)
              for (std::size_t i = 0; i < out.size(); ++i) out[i] += c[start + i];
            for (float& v : out) v /= count;
          }};
}

Signal converted_signal(Signal source, std::uint32_t source_rate, std::uint32_t target_rate) {
  if (source.length == 0 || source_rate == target_rate) return source;
  if (source_rate == 0) return {};
  const double n = static_cast<double>(source.length);
  // Five samples from rate 2 to rate 1 give 2.5, rounded to 3, read at positions 0, 2 and 4.
  const auto length = static_cast<std::size_t>(std::round(n * target_rate / source_rate));
  const double step = static_cast<double>(source_rate) / target_rate;
  // The source stretch a read needs, kept between reads for its capacity.
  auto window = std::make_shared<std::vector<float>>();
  // Copies of this signal share one window, so they must not be read at the same time.
  return {length, [source = std::move(source), step, window](std::size_t start, std::span<float> out) {
            // Without this, out.size() - 1 below would wrap around.
            if (out.empty()) return;
            const std::size_t last = source.length - 1;
            const auto at = [&](std::size_t i) { return std::floor(step * static_cast<double>(i)); };
            const std::size_t first = std::min(static_cast<std::size_t>(at(start)), last);
            // The extra sample is the right-hand neighbour of the last position. From 44100 to
            // 48000 Hz, outputs 10 to 12 sit at 9.19 to 11.03 and need source samples 9 to 12.
            const std::size_t end = std::min(static_cast<std::size_t>(at(start + out.size() - 1)) + 1, last) + 1;
            window->resize(end - first);
            source.read(first, *window);
            const std::vector<float>& x = *window;
            // Positions are never negative and stay far below 2^53, so
            // truncating through a signed integer is the floor, exactly, and
            // cheaper than floor() and unsigned conversions.
            const auto last_index = static_cast<std::int64_t>(last), offset = static_cast<std::int64_t>(first);
            for (std::size_t o = 0; o < out.size(); ++o) {
              const double p = step * static_cast<double>(static_cast<std::int64_t>(start + o));
              const auto whole = static_cast<std::int64_t>(p);
              const double j = static_cast<double>(whole);
              const float a = x[static_cast<std::size_t>(std::min(whole, last_index) - offset)];
              // Past the last source sample both neighbours are that sample, so the output holds
              // its value.
              const float b = x[static_cast<std::size_t>(std::min(whole + 1, last_index) - offset)];
              out[o] = a + (b - a) * static_cast<float>(p - j);
            }
          }};
}

// `block` must be above 0, or the loop never advances. Ten samples in blocks of 4 arrive as 4, 4
// and 2. The span given to `use` is overwritten by the next read, so it must not be kept.
void for_each_block(const Signal& signal, std::size_t block, const std::function<void(std::span<const float>)>& use) {
  std::vector<float> buffer(std::min(block, signal.length));
  for (std::size_t start = 0; start < signal.length; start += block) {
    const std::span<float> part(buffer.data(), std::min(block, signal.length - start));
    signal.read(start, part);
    use(part);
  }
}

}  // namespace veltrum
