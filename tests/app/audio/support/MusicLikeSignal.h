#pragma once
// A repeatable stereo signal that exercises filters the way music does: a
// bass line and a chord with harmonics under a slow swell, a little noise,
// the two sides related but not equal, and now and then a stretch of
// silence in which the filters' tails ring out towards zero.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace pelorin::testing {

struct StereoSignal {
  std::vector<float> left, right;
};

inline StereoSignal musicLikeSignal(std::size_t frames, unsigned seed = 1, double rate = 48000.0) {
  StereoSignal s{std::vector<float>(frames), std::vector<float>(frames)};
  constexpr double kTones[][2] = {{55.0, 0.30}, {110.0, 0.12}, {261.6, 0.10}, {329.6, 0.08},
                                  {392.0, 0.08}, {1046.5, 0.03}, {3520.0, 0.01}, {9000.0, 0.004}};
  const std::size_t gap = static_cast<std::size_t>(rate * 0.4), period = static_cast<std::size_t>(rate * 1.1);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double swell = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.7 * t);
    double tone = 0, side = 0;
    for (const auto& [frequency, level] : kTones) {
      tone += level * std::sin(2 * std::numbers::pi * frequency * t);
      side += level * std::sin(2 * std::numbers::pi * frequency * 1.003 * t + 0.5);
    }
    seed = seed * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(seed >> 8) / double(1u << 24) - 0.5) * 0.01;
    const bool silent = i % period >= period - gap;
    s.left[i] = silent ? 0.0f : static_cast<float>(swell * tone + hiss);
    s.right[i] = silent ? 0.0f : static_cast<float>(swell * (0.7 * tone + 0.3 * side) - hiss);
  }
  return s;
}

}  // namespace pelorin::testing
