#pragma once
// Signals for the engine scenarios and measurements of what the simulated
// speakers received (interleaved stereo at 48 kHz).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace pelorin::testing {

inline constexpr double kSignalRate = 48000.0;

// Deterministic stereo noise: no stretch of it repeats, so an offset match is unique.
inline std::vector<float> noise(std::size_t frames) {
  std::vector<float> samples(2 * frames);
  std::uint32_t state = 12345;
  for (float& s : samples) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 0.8f - 0.4f;
  }
  return samples;
}

inline void writeWav(const std::filesystem::path& path, const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(kSignalRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / 2));
  sf_close(file);
}

inline std::size_t firstNonZeroFrame(const std::vector<float>& s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0.0f) return i / 2;
  return s.size() / 2;
}

// Magnitude of one channel (0 left, 1 right) at `frequency`, fitted over
// the frames [from, from + count).
inline double amplitudeAt(const std::vector<float>& s, std::size_t from, std::size_t count, double frequency,
                          std::size_t channel = 0) {
  double a = 0, b = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = 2 * M_PI * frequency * static_cast<double>(from + i) / kSignalRate;
    a += s[2 * (from + i) + channel] * std::sin(phase);
    b += s[2 * (from + i) + channel] * std::cos(phase);
  }
  return 2.0 / static_cast<double>(count) * std::hypot(a, b);
}

// Root mean square of the left channel over the frames [from, from + count).
inline double rmsLeft(const std::vector<float>& s, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += double(s[2 * (from + i)]) * s[2 * (from + i)];
  return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace pelorin::testing
