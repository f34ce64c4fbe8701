#include "FeedbackDelayNetwork.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

// Four floats handled as one (the compiler's portable vector type).
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = std::int32_t __attribute__((vector_size(16)));
constexpr Lanes kSilent = {1e-25f, 1e-25f, 1e-25f, 1e-25f};

inline Lanes abs(Lanes x) noexcept { return Lanes(LaneBits(x) & 0x7fffffff); }

// Turns four rows of four into four columns.
inline void transpose(Lanes (&r)[4]) noexcept {
  const Lanes t0 = __builtin_shuffle(r[0], r[1], LaneBits{0, 4, 1, 5});
  const Lanes t1 = __builtin_shuffle(r[2], r[3], LaneBits{0, 4, 1, 5});
  const Lanes t2 = __builtin_shuffle(r[0], r[1], LaneBits{2, 6, 3, 7});
  const Lanes t3 = __builtin_shuffle(r[2], r[3], LaneBits{2, 6, 3, 7});
  r[0] = __builtin_shuffle(t0, t1, LaneBits{0, 1, 4, 5});
  r[1] = __builtin_shuffle(t0, t1, LaneBits{2, 3, 6, 7});
  r[2] = __builtin_shuffle(t2, t3, LaneBits{0, 1, 4, 5});
  r[3] = __builtin_shuffle(t2, t3, LaneBits{2, 3, 6, 7});
}

// Visits [start, start + n) of a ring of mask + 1 values as at most two
// contiguous pieces: f(index in the ring, offset in the run, count).
template <class F>
inline void forEachPiece(std::uint32_t start, std::uint32_t n, std::uint32_t mask, F&& f) {
  const std::uint32_t first = start & mask;
  const std::uint32_t head = std::min(n, mask + 1 - first);
  f(first, 0u, head);
  if (head < n) f(0u, head, n - head);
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
  lines_.assign(static_cast<std::size_t>(kLines) * lineStride(), 0.0f);

  const auto longestDiffuser =
      static_cast<std::uint32_t>(std::ceil(kDiffuserMs[1][kDiffusers - 1] * kMaxDiffusionScale * sampleRate / 1000.0));
  diffusionMask_ = std::bit_ceil(longestDiffuser + 64) - 1;
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < kDiffusers; ++k)
      diffusers_[c][k].offset = static_cast<std::uint32_t>(c * kDiffusers + k) * (diffusionMask_ + 1);
  diffusion_.assign(2 * kDiffusers * static_cast<std::size_t>(diffusionMask_ + 1), 0.0f);

  const double step = 2 * std::numbers::pi * kModulationHz * kModulationStep / sampleRate;
  stepCos_ = std::cos(step);
  stepSin_ = std::sin(step);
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
  setModulatedDelays();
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
  // A segment may not read what it writes itself: no longer than the
  // shortest distance back any line reads, modulation included.
  segmentLimit_ = kSegment;
  for (int i = 0; i < kLines; ++i) {
    const auto reach = static_cast<std::uint32_t>(std::ceil(kModulationDepth)) + 2;
    const std::uint32_t nearest = i % kModulatedEvery == 0 ? lengths_[i] - reach : lengths_[i];
    segmentLimit_ = std::min(segmentLimit_, nearest);
  }
  setModulatedDelays();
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

// Each all-pass stage runs over the whole segment before the next, in runs
// no longer than its delay: a run then reads only what was written before it,
// and the loop over the run vectorises. The result is the one a sample at a
// time through all stages gives.
PELORIN_LOOP_BODY void FeedbackDelayNetwork::diffuse(int channel, const float* in, float* out, std::uint32_t n) noexcept {
  const std::uint32_t size = diffusionMask_ + 1;
  const float* source = in;
  for (const AllPass& stage : diffusers_[channel]) {
    float* buffer = diffusion_.data() + stage.offset;
    for (std::uint32_t done = 0; done < n;) {
      const std::uint32_t w = (diffusionPos_ + done) & diffusionMask_;
      const std::uint32_t r = (w - stage.length) & diffusionMask_;
      // Neither run wraps, and the read and the written runs never overlap.
      const std::uint32_t m =
          std::min({n - done, stage.length, size - stage.length, size - w, size - r});
      const float* __restrict delayedRun = buffer + r;
      float* __restrict writtenRun = buffer + w;
      const float* x = source + done;
      float* y = out + done;
      for (std::uint32_t i = 0; i < m; ++i) {
        const float delayed = delayedRun[i];
        const float v = x[i] + kDiffuserGain * delayed;
        writtenRun[i] = v;
        y[i] = delayed - kDiffuserGain * v;
      }
      done += m;
    }
    source = out;
  }
}

bool FeedbackDelayNetwork::useWideVectors(bool wide) noexcept {
  wide_ = wide && processorHasWideVectors();
  return wide_;
}

void FeedbackDelayNetwork::process(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
                                   std::uint32_t n) noexcept {
  if (wide_)
    processWide(inLeft, inRight, wetLeft, wetRight, n);
  else
    processBaseline(inLeft, inRight, wetLeft, wetRight, n);
}

PELORIN_WIDE void FeedbackDelayNetwork::processWide(const float* inLeft, const float* inRight, float* wetLeft,
                                                    float* wetRight, std::uint32_t n) noexcept {
  processSegments(inLeft, inRight, wetLeft, wetRight, n);
}

void FeedbackDelayNetwork::processBaseline(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
                                           std::uint32_t n) noexcept {
  processSegments(inLeft, inRight, wetLeft, wetRight, n);
}

PELORIN_LOOP_BODY void FeedbackDelayNetwork::processSegments(const float* inLeft, const float* inRight,
                                                             float* wetLeft, float* wetRight,
                                                             std::uint32_t n) noexcept {
  for (std::uint32_t done = 0; done < n;) {
    const std::uint32_t m = std::min(n - done, segmentLimit_);
    processSegment(inLeft + done, inRight + done, wetLeft + done, wetRight + done, m);
    done += m;
  }
}

// Fills block_ with each line's delayed sample for the next n frames. The
// segment is no longer than the shortest delay, so all of them were written
// before it.
PELORIN_LOOP_BODY void FeedbackDelayNetwork::readLines(std::uint32_t n) noexcept {
  const std::size_t stride = lineStride();
  for (int l = 0; l < kLines; ++l) {
    if (l % kModulatedEvery == 0) continue;
    const float* line = lines_.data() + l * stride;
    forEachPiece(writePos_ - lengths_[l], n, mask_,
                 [&](std::uint32_t at, std::uint32_t offset, std::uint32_t count) {
                   std::copy_n(line + at, count, block_[l] + offset);
                 });
  }
  // The four all-pass recursions are the slowest chain of the segment. The
  // delays for every modulation step the segment reaches are worked out
  // first, so the recursions never wait on them, and their states stay in
  // registers rather than going through memory each sample.
  constexpr std::uint32_t kMaxSteps = kSegment / kModulationStep + 1;
  std::uint32_t whole[kMaxSteps][kModulated];
  float eta[kMaxSteps][kModulated];
  std::uint32_t steps = 0;
  auto keep = [&] {
    std::copy(modulatedWhole_.begin(), modulatedWhole_.end(), whole[steps]);
    std::copy(modulatedEta_.begin(), modulatedEta_.end(), eta[steps]);
    ++steps;
  };
  keep();  // until the first step inside the segment
  for (std::uint32_t i = 0; i < n; ++i)
    if (((writePos_ + i) & (kModulationStep - 1)) == 0) {
      updateModulation();
      keep();
    }
  float state[kModulated];
  for (int m = 0; m < kModulated; ++m) state[m] = allPassState_[m * kModulatedEvery];
  std::uint32_t k = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t position = writePos_ + i;
    if ((position & (kModulationStep - 1)) == 0) ++k;
    for (int m = 0; m < kModulated; ++m) {
      const int l = m * kModulatedEvery;
      const float* line = lines_.data() + l * stride;
      const float newer = line[(position - whole[k][m]) & mask_];
      const float older = line[(position - whole[k][m] - 1) & mask_];
      state[m] = eta[k][m] * (newer - state[m]) + older;
      block_[l][i] = state[m];
    }
  }
  for (int m = 0; m < kModulated; ++m) allPassState_[m * kModulatedEvery] = state[m];
}

// The modulated lines' delays for the next kModulationStep samples. A first-
// order all-pass gives the fractional part: unlike a linear interpolation it
// passes every frequency at full level, so it does not shorten the
// high-frequency decay. The fraction stays within [0.5, 1.5) where the
// all-pass is well behaved. The delays move by under a thousandth of a sample
// per sample, so a step this short is as smooth as a per-sample update.
void FeedbackDelayNetwork::updateModulation() noexcept {
  const double c = lfoCos_ * stepCos_ - lfoSin_ * stepSin_;
  lfoSin_ = lfoSin_ * stepCos_ + lfoCos_ * stepSin_;
  lfoCos_ = c;
  // Kept on the unit circle at every step, not per call, so that how the
  // signal is cut into blocks changes nothing.
  const double r = 1.0 / std::sqrt(lfoCos_ * lfoCos_ + lfoSin_ * lfoSin_);
  lfoCos_ *= r;
  lfoSin_ *= r;
  setModulatedDelays();
}

void FeedbackDelayNetwork::setModulatedDelays() noexcept {
  const double swing[4] = {lfoSin_, lfoCos_, -lfoSin_, -lfoCos_};
  for (int m = 0; m < kModulated; ++m) {
    const double d = lengths_[m * kModulatedEvery] + kModulationDepth * swing[m % 4];
    const auto whole = static_cast<std::uint32_t>(d - 0.5);
    const double fraction = d - whole;
    modulatedWhole_[m] = whole;
    modulatedEta_[m] = static_cast<float>((1 - fraction) / (1 + fraction));
  }
}

// The absorption filters: sixteen independent recursions, four lines to a
// vector and the four vectors' steps interleaved, so that no step waits on
// its own previous result. The rows are read four samples at a time and
// turned so that a vector holds one sample of four lines.
PELORIN_LOOP_BODY void FeedbackDelayNetwork::absorb(std::uint32_t n) noexcept {
  constexpr int kGroups = kLines / 4;
  Lanes b0[kGroups], a[kGroups], y[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    std::memcpy(&b0[g], &b0_[4 * g], sizeof(Lanes));
    std::memcpy(&a[g], &a_[4 * g], sizeof(Lanes));
    std::memcpy(&y[g], &state_[4 * g], sizeof(Lanes));
  }
  auto step = [&](int g, Lanes x) {
    Lanes next = b0[g] * x + a[g] * y[g];
    next = abs(next) < kSilent ? Lanes{} : next;  // no denormals in a decayed tail
    y[g] = next;
    return next;
  };
  std::uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes rows[kGroups][4];
    for (int g = 0; g < kGroups; ++g) {
      for (int k = 0; k < 4; ++k) std::memcpy(&rows[g][k], block_[4 * g + k] + i, sizeof(Lanes));
      transpose(rows[g]);
    }
    for (int k = 0; k < 4; ++k)
      for (int g = 0; g < kGroups; ++g) rows[g][k] = step(g, rows[g][k]);
    for (int g = 0; g < kGroups; ++g) {
      transpose(rows[g]);
      for (int k = 0; k < 4; ++k) std::memcpy(block_[4 * g + k] + i, &rows[g][k], sizeof(Lanes));
    }
  }
  for (; i < n; ++i)
    for (int g = 0; g < kGroups; ++g) {
      const int l = 4 * g;
      const Lanes out = step(g, Lanes{block_[l][i], block_[l + 1][i], block_[l + 2][i], block_[l + 3][i]});
      for (int k = 0; k < 4; ++k) block_[l + k][i] = out[k];
    }
  for (int g = 0; g < kGroups; ++g) std::memcpy(&state_[4 * g], &y[g], sizeof(Lanes));
}

PELORIN_LOOP_BODY void FeedbackDelayNetwork::processSegment(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
                                          std::uint32_t n) noexcept {
  diffuse(0, inLeft, diffused_[0], n);
  diffuse(1, inRight, diffused_[1], n);
  diffusionPos_ = (diffusionPos_ + n) & diffusionMask_;
  readLines(n);

  // Absorption: sixteen independent recursions, interleaved so that none
  // waits on its own previous result.
  absorb(n);

  for (std::uint32_t i = 0; i < n; ++i) {
    float left = 0, right = 0;
    for (int l = 0; l < kLines; l += 2) {
      left += tapSign(l) * block_[l][i];
      right += tapSign(l) * block_[l + 1][i];
    }
    wetLeft[i] = kTap * left;
    wetRight[i] = kTap * right;
  }

  // The feedback matrix: a fast Walsh-Hadamard transform across the lines,
  // two of its four butterfly levels per pass over the rows; the 1/4 that
  // makes it orthogonal is applied when writing the lines.
  static_assert(kLines == 16);
  for (const int h : {1, 4})
    for (int base = 0; base < kLines; base += 4 * h)
      for (int j = base; j < base + h; ++j) {
        float* __restrict r0 = block_[j];
        float* __restrict r1 = block_[j + h];
        float* __restrict r2 = block_[j + 2 * h];
        float* __restrict r3 = block_[j + 3 * h];
        for (std::uint32_t i = 0; i < n; ++i) {
          const float a = r0[i] + r1[i], b = r0[i] - r1[i];
          const float c = r2[i] + r3[i], d = r2[i] - r3[i];
          r0[i] = a + c;
          r2[i] = a - c;
          r1[i] = b + d;
          r3[i] = b - d;
        }
      }

  const std::size_t stride = lineStride();
  for (int l = 0; l < kLines; ++l) {
    const float sign = tapSign(l);
    const float* input = diffused_[l & 1];
    const float* row = block_[l];
    float* line = lines_.data() + l * stride;
    forEachPiece(writePos_, n, mask_, [&](std::uint32_t at, std::uint32_t offset, std::uint32_t count) {
      float* __restrict to = line + at;
      const float* from = row + offset;
      const float* feed = input + offset;
      for (std::size_t i = 0; i < count; ++i) to[i] = from[i] * 0.25f + sign * (kTap * feed[i]);
    });
  }
  writePos_ = (writePos_ + n) & mask_;
}

}  // namespace pelorin::units
