#include "FeedbackDelayNetwork.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace pelorin::units {
namespace {

constexpr float kDiffuserGain = 0.7f;
constexpr double kMaxDiffusionScale = 1.0;
constexpr double kDiffusionScaleStart = 0.004;  // seconds of shortest line
// Diffuser lengths in milliseconds, a little different per channel so the
// two sides of the tail do not correlate.
constexpr double kDiffuserMs[2][FeedbackDelayNetwork::kDiffusers] = {{0.71, 1.13, 1.71, 2.39, 3.17, 4.03, 5.11, 6.29},
                                                                    {0.79, 1.23, 1.83, 2.53, 3.31, 4.19, 5.29, 6.47}};
// Only every fourth line is modulated: enough to break up fixed resonances,
// and the interpolated read costs more than a plain one.
constexpr int kModulatedEvery = 4;
constexpr float kTap = 0.35355339059327373f;  // 1 / sqrt(8): 8 lines per output, 8 per input

bool isPrime(std::uint32_t n) noexcept {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  for (std::uint32_t d = 3; d * d <= n; d += 2)
    if (n % d == 0) return false;
  return true;
}

std::uint32_t primeAtLeast(std::uint32_t n) noexcept {
  while (!isPrime(n)) ++n;
  return n;
}

// In-place fast Walsh-Hadamard transform of 16 values, scaled to be orthogonal.
inline void hadamard16(float* v) noexcept {
  for (int half = 1; half < 16; half *= 2)
    for (int i = 0; i < 16; i += 2 * half)
      for (int j = i; j < i + half; ++j) {
        const float a = v[j], b = v[j + half];
        v[j] = a + b;
        v[j + half] = a - b;
      }
  for (int i = 0; i < 16; ++i) v[i] *= 0.25f;
}

// Signs of the input and output taps: +, +, -, - per pair of lines, so
// neither side is a plain sum.
inline float tapSign(int line) noexcept { return (line / 2) % 2 ? -1.0f : 1.0f; }

}  // namespace

void FeedbackDelayNetwork::prepare(double sampleRate) {
  sampleRate_ = sampleRate;
  const auto longest =
      static_cast<std::uint32_t>(std::ceil(kLongestDelaySeconds * sampleRate + kModulationDepth)) + 2048;
  mask_ = std::bit_ceil(longest) - 1;
  lines_.assign(static_cast<std::size_t>(kLines) * (mask_ + 1), 0.0f);

  const auto longestDiffuser =
      static_cast<std::uint32_t>(std::ceil(kDiffuserMs[1][kDiffusers - 1] * kMaxDiffusionScale * sampleRate / 1000.0));
  diffusionMask_ = std::bit_ceil(longestDiffuser + 64) - 1;
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < kDiffusers; ++k)
      diffusers_[c][k].offset = static_cast<std::uint32_t>(c * kDiffusers + k) * (diffusionMask_ + 1);
  diffusion_.assign(2 * kDiffusers * static_cast<std::size_t>(diffusionMask_ + 1), 0.0f);

  const double turn = 2 * std::numbers::pi * kModulationHz / sampleRate;
  turnCos_ = std::cos(turn);
  turnSin_ = std::sin(turn);
  setShape(0.008, 0.05, 1.0, 0.5);
  reset();
}

void FeedbackDelayNetwork::reset() {
  std::fill(lines_.begin(), lines_.end(), 0.0f);
  std::fill(diffusion_.begin(), diffusion_.end(), 0.0f);
  state_.fill(0.0f);
  allPassState_.fill(0.0f);
  writePos_ = 0;
  diffusionPos_ = 0;
  lfoCos_ = 1;
  lfoSin_ = 0;
}

void FeedbackDelayNetwork::setShape(double minDelay, double maxDelay, double decayAt0Hz,
                                    double decayAtNyquist) noexcept {
  // Room for the modulation below and for the primes above the longest target.
  const double shortest = kModulationDepth + 4;
  const double longest = static_cast<double>(mask_) - kModulationDepth - 2048;
  auto samples = [&](double seconds) {
    const double s = std::isfinite(seconds) ? seconds * sampleRate_ : shortest;
    return std::clamp(s, shortest, std::max(shortest, longest));
  };
  const double lo = samples(std::min(minDelay, maxDelay));
  const double hi = samples(std::max(minDelay, maxDelay));
  // Rooms whose first echo comes late get longer diffusers, so their tail is
  // dense as soon; short rooms keep short ones, which add little decay.
  const double scale = std::clamp(lo / (kDiffusionScaleStart * sampleRate_), 1.0, kMaxDiffusionScale);
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < kDiffusers; ++k) {
      const auto target = static_cast<std::uint32_t>(std::lround(kDiffuserMs[c][k] * scale * sampleRate_ / 1000.0));
      diffusers_[c][k].length = std::min(primeAtLeast(std::max<std::uint32_t>(target, 2)), diffusionMask_ - 1);
    }
  auto decay = [](double t) { return std::isfinite(t) ? std::clamp(t, 0.001, 100.0) : 1.0; };
  const double t0 = decay(decayAt0Hz), tn = decay(decayAtNyquist);

  std::uint32_t previous = 0;
  for (int i = 0; i < kLines; ++i) {
    const double s = lo * std::pow(hi / lo, double(i) / (kLines - 1));
    // Distinct primes: no two lines have a common period.
    const auto length = primeAtLeast(std::max(static_cast<std::uint32_t>(std::lround(s)), previous + 1));
    lengths_[i] = length;
    previous = length;
    // Gain per pass so that the level falls 60 dB in the decay time.
    const double g0 = std::pow(10.0, -3.0 * length / (sampleRate_ * t0));
    const double gn = std::pow(10.0, -3.0 * length / (sampleRate_ * tn));
    const double a = (g0 - gn) / (g0 + gn);  // one pole: gain g0 at 0 Hz, gn at Nyquist
    a_[i] = static_cast<float>(a);
    b0_[i] = static_cast<float>(g0 * (1.0 - a));
  }
  updateWetGain();
}

// The tail's power for a white input of unit power on both channels, from
// the lines' filters: in steady state the power e in every line satisfies
// e = mean|H|^2 e + b^2 (the mixing is orthogonal), and each output sums
// eight filtered lines. Averaged over frequency, since white noise spreads
// its power evenly.
void FeedbackDelayNetwork::updateWetGain() noexcept {
  constexpr int kPoints = 64;
  constexpr double kTap2 = double(kTap) * double(kTap);
  double total = 0;
  for (int k = 0; k < kPoints; ++k) {
    const double c = std::cos(std::numbers::pi * (k + 0.5) / kPoints);
    double sum[2] = {0, 0};
    for (int l = 0; l < kLines; ++l) {
      const double a = a_[l], b0 = b0_[l];
      sum[l % 2] += b0 * b0 / (1 - 2 * a * c + a * a);
    }
    const double mean = (sum[0] + sum[1]) / kLines;
    const double linePower = kTap2 / std::max(1e-9, 1 - mean);
    total += kTap2 * linePower * (sum[0] + sum[1]) / 2;
  }
  // The estimate takes the lines as uncorrelated; paths through the same
  // lines in another order arrive together and add up, which measured about
  // 1.5 dB more over the rooms in use. Taken off here.
  constexpr double kCoherentPathsDb = 1.5;
  wetGain_ = static_cast<float>(std::pow(10.0, -kCoherentPathsDb / 20) / std::sqrt(std::max(1e-12, total / kPoints)));
}

float FeedbackDelayNetwork::diffuse(int channel, float x) noexcept {
  for (const AllPass& stage : diffusers_[channel]) {
    float* buffer = diffusion_.data() + stage.offset;
    const float delayed = buffer[(diffusionPos_ - stage.length) & diffusionMask_];
    const float w = x + kDiffuserGain * delayed;
    buffer[diffusionPos_] = w;
    x = delayed - kDiffuserGain * w;
  }
  return x;
}

void FeedbackDelayNetwork::process(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
                                   std::uint32_t n) noexcept {
  const std::size_t stride = mask_ + 1;
  float* lines = lines_.data();
  for (std::uint32_t i = 0; i < n; ++i) {
    // The oscillator turns by one sample's phase.
    const double c = lfoCos_ * turnCos_ - lfoSin_ * turnSin_;
    lfoSin_ = lfoSin_ * turnCos_ + lfoCos_ * turnSin_;
    lfoCos_ = c;
    const double swing[4] = {lfoSin_, lfoCos_, -lfoSin_, -lfoCos_};

    float v[kLines];
    for (int l = 0; l < kLines; ++l) {
      const float* line = lines + l * stride;
      float delayed;
      if (l % kModulatedEvery == 0) {
        // A first-order all-pass gives the fractional part: unlike a linear
        // interpolation it passes every frequency at full level, so it does
        // not shorten the high-frequency decay. The fraction stays within
        // [0.5, 1.5) where the all-pass is well behaved.
        const double d = lengths_[l] + kModulationDepth * swing[(l / kModulatedEvery) % 4];
        const auto whole = static_cast<std::uint32_t>(d - 0.5);
        const double fraction = d - whole;
        const auto eta = static_cast<float>((1 - fraction) / (1 + fraction));
        const float newer = line[(writePos_ - whole) & mask_];
        const float older = line[(writePos_ - whole - 1) & mask_];
        delayed = eta * (newer - allPassState_[l]) + older;
        allPassState_[l] = delayed;
      } else {
        delayed = line[(writePos_ - lengths_[l]) & mask_];
      }
      float y = b0_[l] * delayed + a_[l] * state_[l];
      if (std::fabs(y) < 1e-25f) y = 0.0f;  // no denormals in a decayed tail
      state_[l] = y;
      v[l] = y;
    }
    float left = 0, right = 0;
    for (int l = 0; l < kLines; l += 2) {
      left += tapSign(l) * v[l];
      right += tapSign(l) * v[l + 1];
    }
    wetLeft[i] = kTap * left;
    wetRight[i] = kTap * right;
    hadamard16(v);
    const float inL = kTap * diffuse(0, inLeft[i]);
    const float inR = kTap * diffuse(1, inRight[i]);
    diffusionPos_ = (diffusionPos_ + 1) & diffusionMask_;
    for (int l = 0; l < kLines; ++l) lines[l * stride + writePos_] = v[l] + tapSign(l) * ((l & 1) ? inR : inL);
    writePos_ = (writePos_ + 1) & mask_;
  }
  // Keep the oscillator on the unit circle.
  const double r = 1.0 / std::sqrt(lfoCos_ * lfoCos_ + lfoSin_ * lfoSin_);
  lfoCos_ *= r;
  lfoSin_ *= r;
}

}  // namespace pelorin::units
