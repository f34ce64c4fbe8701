#include "FeedbackDelayNetwork.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace pelorin::units {
namespace {

// In-place fast Walsh-Hadamard transform of 8 values, scaled to be orthogonal
// so that the feedback loop itself neither gains nor loses energy.
inline void hadamard8(float* v) noexcept {
  for (int half = 1; half < 8; half *= 2)
    for (int i = 0; i < 8; i += 2 * half)
      for (int j = i; j < i + half; ++j) {
        const float a = v[j], b = v[j + half];
        v[j] = a + b;
        v[j + half] = a - b;
      }
  constexpr float kScale = 0.35355339059327373f;  // 1 / sqrt(8)
  for (int i = 0; i < 8; ++i) v[i] *= kScale;
}

}  // namespace

void FeedbackDelayNetwork::prepare(double sampleRate) {
  sampleRate_ = sampleRate;
  const auto longest = static_cast<std::uint32_t>(std::ceil(kLongestDelaySeconds * sampleRate)) + 2;
  mask_ = std::bit_ceil(longest) - 1;
  lines_.assign(static_cast<std::size_t>(kLines) * (mask_ + 1), 0.0f);
  setShape(0.008, 0.05, 1.0, 0.5);
  reset();
}

void FeedbackDelayNetwork::reset() {
  std::fill(lines_.begin(), lines_.end(), 0.0f);
  state_.fill(0.0f);
  writePos_ = 0;
}

void FeedbackDelayNetwork::setShape(double minDelay, double maxDelay, double decayAt0Hz,
                                    double decayAtNyquist) noexcept {
  const double maxSamples = static_cast<double>(mask_) - double(kLines);
  auto samples = [&](double seconds) {
    const double s = std::isfinite(seconds) ? seconds * sampleRate_ : 1.0;
    return std::clamp(s, 1.0, std::max(1.0, maxSamples));
  };
  const double lo = samples(std::min(minDelay, maxDelay));
  const double hi = samples(std::max(minDelay, maxDelay));
  auto decay = [](double t) { return std::isfinite(t) ? std::clamp(t, 0.001, 100.0) : 1.0; };
  const double t0 = decay(decayAt0Hz), tn = decay(decayAtNyquist);

  std::uint32_t previous = 0;
  for (int i = 0; i < kLines; ++i) {
    const double s = lo * std::pow(hi / lo, double(i) / (kLines - 1));
    // Distinct lengths keep the lines from reinforcing each other's echoes.
    const auto length = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::lround(s)), previous + 1);
    lengths_[i] = length;
    previous = length;
    // Gain per pass so that the level falls 60 dB in the decay time.
    const double g0 = std::pow(10.0, -3.0 * length / (sampleRate_ * t0));
    const double gn = std::pow(10.0, -3.0 * length / (sampleRate_ * tn));
    const double a = (g0 - gn) / (g0 + gn);  // one pole: gain g0 at 0 Hz, gn at Nyquist
    a_[i] = static_cast<float>(a);
    b0_[i] = static_cast<float>(g0 * (1.0 - a));
  }
}

void FeedbackDelayNetwork::process(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
                                   std::uint32_t n) noexcept {
  const std::size_t stride = mask_ + 1;
  float* lines = lines_.data();
  for (std::uint32_t i = 0; i < n; ++i) {
    float v[kLines];
    for (int l = 0; l < kLines; ++l) {
      const float delayed = lines[l * stride + ((writePos_ - lengths_[l]) & mask_)];
      float y = b0_[l] * delayed + a_[l] * state_[l];
      if (std::fabs(y) < 1e-25f) y = 0.0f;  // no denormals in a decayed tail
      state_[l] = y;
      v[l] = y;
    }
    wetLeft[i] = 0.5f * (v[0] + v[2] + v[4] + v[6]);
    wetRight[i] = 0.5f * (v[1] + v[3] + v[5] + v[7]);
    hadamard8(v);
    const float inL = inLeft[i] * 0.5f, inR = inRight[i] * 0.5f;
    for (int l = 0; l < kLines; ++l) lines[l * stride + writePos_] = v[l] + ((l & 1) ? inR : inL);
    writePos_ = (writePos_ + 1) & mask_;
  }
}

}  // namespace pelorin::units
