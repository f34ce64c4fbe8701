#pragma once
// Signals generated for the analysis tests.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace veltrum::test {

inline std::vector<float> sine(double hz, double amplitude, double seconds, std::uint32_t rate) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
  return x;
}

inline double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Equal-level sines of the given MIDI notes.
inline std::vector<float> chord(std::initializer_list<int> notes, double seconds, std::uint32_t rate) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate), 0.0f);
  for (int note : notes) {
    const auto tone = sine(midi_hz(note), 0.2, seconds, rate);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += tone[i];
  }
  return x;
}

// Unit impulses every `period` samples (rounded), starting at `offset`.
inline std::vector<float> clicks(double period, double seconds, std::uint32_t rate, std::size_t offset = 300) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate), 0.0f);
  for (double t = double(offset); t < double(x.size()); t += period) {
    const auto i = static_cast<std::size_t>(std::lround(t));
    if (i < x.size()) x[i] = 1.0f;
  }
  return x;
}

// Pink noise (equal energy per octave) from Paul Kellett's filtered white
// noise with a fixed seed, scaled by `amplitude`.
inline std::vector<float> pink_noise(double amplitude, double seconds, std::uint32_t rate, std::uint32_t seed = 7) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (auto& v : x) {
    seed = seed * 1664525u + 1013904223u;
    const double white = double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.96900 * b2 + white * 0.1538520;
    b3 = 0.86650 * b3 + white * 0.3104856;
    b4 = 0.55000 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.0168980;
    v = static_cast<float>(amplitude * 0.11 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362));
    b6 = white * 0.115926;
  }
  return x;
}

}  // namespace veltrum::test
