#pragma once
// Musical key from a chroma vector correlated with the major and minor key
// profiles at every tonic.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Signal.h"

namespace veltrum {

using PitchClasses = std::array<float, 12>;  // index 0 = C, 1 = C#, ... 11 = B

// Krumhansl-Kessler probe-tone profiles (Krumhansl, "Cognitive Foundations of
// Musical Pitch", 1990), starting at the tonic.
inline constexpr PitchClasses kMajorProfile{6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                            2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
inline constexpr PitchClasses kMinorProfile{6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                            2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};

struct KeyEstimate {
  std::string key;   // "A Minor"
  float confidence;  // 0 to 1
};

// Pearson correlation of the chroma with the profile rotated so that its tonic
// lines up with pitch class `shift` (0 to 11); 0 when either has no variance.
float correlate_rotated(const PitchClasses& chroma, const PitchClasses& profile, int shift);

// Magnitudes per pitch class over 4096-sample frames of the mono mix, divided
// by their sum; absent for fewer than 8192 samples or a sum that is not a
// positive finite number.
std::optional<PitchClasses> chroma_of(const std::vector<float>& mono, std::uint32_t sample_rate);
std::optional<PitchClasses> chroma_of_signal(const Signal& mono, std::uint32_t sample_rate);

// The best of the 24 candidate keys and the margin over the runner-up; absent
// when the best correlation is not a number.
std::optional<KeyEstimate> choose_key(const PitchClasses& chroma);

std::optional<KeyEstimate> detect_key(const std::vector<float>& mono, std::uint32_t sample_rate);
std::optional<KeyEstimate> key_of_signal(const Signal& mono, std::uint32_t sample_rate);

}  // namespace veltrum
