/*
 * Finds a song's key by adding up spectrum magnitudes per pitch class and correlating the twelve
 * sums with a major and a minor profile at every tonic. key_of_signal runs the two halves in
 * order: chroma_of_signal reduces the signal to chroma, and choose_key ranks the 24 candidates. An
 * absent chroma ends the search before any ranking. The vector overloads only wrap their samples
 * in a Signal, and each call makes its own FftPlan, so calls share nothing they change.
 */
#include "KeyDetection.h"

#include <algorithm>
#include <cmath>

#include "FftPlan.h"
#include "Spectrogram.h"

namespace veltrum {
namespace {

constexpr std::size_t kFrameSize = 4096, kHop = 2048, kShortestMix = 8192;
constexpr float kLowestHz = 27.5f, kHighestHz = 5000.0f, kConfidenceFloor = 1e-6f;
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

struct Candidate {
  int tonic;
  bool minor;
  float r;
};

// Highest correlation first. A NaN ranks below every number, so the order
// stays a strict weak order whatever the input holds.
bool ranks_before(const Candidate& a, const Candidate& b) {
  if (std::isnan(a.r)) return false;
  if (std::isnan(b.r)) return true;
  return a.r > b.r;
}

// Pitch class of every bin, or -1 for bins outside the used range.
std::vector<int> pitch_class_of_bins(std::uint32_t sample_rate) {
  // At 44100 Hz a bin is about 10.77 Hz wide, so bins 3 to 464 are used. At a rate of 0 every
  // frequency is 0, every class stays -1 and no chroma results.
  const float bin_width = static_cast<float>(sample_rate) / static_cast<float>(kFrameSize);
  std::vector<int> classes(kFrameSize / 2, -1);
  for (std::size_t k = 1; k < kFrameSize / 2; ++k) {  // bin 0 (DC) carries no pitch
    const float f = bin_width * static_cast<float>(k);
    if (f < kLowestHz || f > kHighestHz) continue;
    // Semitones counted so that 440 Hz is 69: 69 % 12 = 9, which is A in kNoteNames.
    const long note = std::lround(12.0f * std::log2(f / 440.0f) + 69.0f);
    classes[k] = static_cast<int>(((note % 12) + 12) % 12);
  }
  return classes;
}

}  // namespace

float correlate_rotated(const PitchClasses& chroma, const PitchClasses& profile, int shift) {
  PitchClasses rotated{};
  // For shift 9 the tonic weight profile[0] lands on k = 9, and k = 0 takes profile[3]. Adding 12
  // is needed because % keeps the sign of a negative k - shift.
  for (int k = 0; k < 12; ++k) rotated[k] = profile[((k - shift) % 12 + 12) % 12];
  float mc = 0.0f, mr = 0.0f;
  for (int k = 0; k < 12; ++k) {
    mc += chroma[k];
    mr += rotated[k];
  }
  mc /= 12.0f;
  mr /= 12.0f;
  float cross = 0.0f, cc = 0.0f, rr = 0.0f;
  for (int k = 0; k < 12; ++k) {
    const float dc = chroma[k] - mc, dr = rotated[k] - mr;
    cross += dc * dr;
    cc += dc * dc;
    rr += dr * dr;
  }
  if (cc == 0.0f || rr == 0.0f) return 0.0f;
  return cross / (std::sqrt(cc) * std::sqrt(rr));
}

std::optional<PitchClasses> chroma_of(const std::vector<float>& mono, std::uint32_t sample_rate) {
  return chroma_of_signal(signal_of(mono), sample_rate);
}

std::optional<PitchClasses> chroma_of_signal(const Signal& mono, std::uint32_t sample_rate) {
  if (mono.length < kShortestMix) return std::nullopt;
  FftPlan fft(kFrameSize);
  const std::vector<int> classes = pitch_class_of_bins(sample_rate);
  // Summed in double: a long song adds millions of magnitudes.
  std::array<double, 12> sums{};
  spectrogram_each(mono, fft, kFrameSize, kHop, [&](std::span<const float> frame) {
    // `classes` has kFrameSize / 2 entries, so a frame must not hold more bins than that.
    for (std::size_t k = 0; k < frame.size(); ++k)
      if (classes[k] >= 0) sums[classes[k]] += frame[k];
  });
  double total = 0.0;
  for (double s : sums) total += s;
  // Written as a negation so that a NaN total is refused along with silence.
  if (!(total > 0.0) || !std::isfinite(total)) return std::nullopt;
  PitchClasses chroma{};
  for (int p = 0; p < 12; ++p) chroma[p] = static_cast<float>(sums[p] / total);
  return chroma;
}

std::optional<KeyEstimate> choose_key(const PitchClasses& chroma) {
  std::vector<Candidate> candidates;
  candidates.reserve(24);
  for (int t = 0; t < 12; ++t) {
    candidates.push_back({t, false, correlate_rotated(chroma, kMajorProfile, t)});
    candidates.push_back({t, true, correlate_rotated(chroma, kMinorProfile, t)});
  }
  // Stable: equal correlations keep the lower tonic, and major before minor.
  std::stable_sort(candidates.begin(), candidates.end(), ranks_before);
  const Candidate& best = candidates[0];
  const float r1 = best.r, r2 = candidates[1].r;
  // NaNs sort last, so a NaN here means that no candidate has a usable correlation.
  if (!std::isfinite(r1)) return std::nullopt;
  // Correlations of 0.8 and 0.6 give 0.25. The floor avoids dividing by zero when the best is 0,
  // and the clamp below catches ratios above 1, such as 0.1 against -0.1.
  float confidence = (r1 - r2) / std::max(std::fabs(r1), kConfidenceFloor);
  if (!std::isfinite(confidence)) confidence = 0.0f;  // a runner-up that is not a number
  std::string key = kNoteNames[best.tonic];
  key += best.minor ? " Minor" : " Major";
  return KeyEstimate{std::move(key), std::clamp(confidence, 0.0f, 1.0f)};
}

std::optional<KeyEstimate> detect_key(const std::vector<float>& mono, std::uint32_t sample_rate) {
  return key_of_signal(signal_of(mono), sample_rate);
}

std::optional<KeyEstimate> key_of_signal(const Signal& mono, std::uint32_t sample_rate) {
  const auto chroma = chroma_of_signal(mono, sample_rate);
  if (!chroma) return std::nullopt;
  return choose_key(*chroma);
}

}  // namespace veltrum
