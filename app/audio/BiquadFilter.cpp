/*
 * Turns filter parameters into normalised biquad coefficients and filters float audio in place
 * with them, for one channel, a stereo pair, two sections at once or a whole chain.
 * updateCoefficients() computes a complete set and hands it over through publish(); the processing
 * functions refresh renderCopy_ from it with readPublished() and keep that copy for the whole
 * block. History is copied out of the filter before the samples are run and written back
 * afterwards, once it has been checked for NaN and infinity. One thread may publish while one
 * other processes; after construction, renderCopy_ and the history belong to the processing
 * thread.
 */
#include "BiquadFilter.h"

#include <algorithm>
#include <cmath>

namespace pelorin::audio {

BiquadCoefficients computeBiquadCoefficients(FilterType type, double frequency, double gain, double q,
                                             double sampleRate) {
  // Out-of-range values would give NaN or unstable poles, and a NaN would then
  // stay in the filter's history for good.
  const double rate = (std::isfinite(sampleRate) && sampleRate > 0) ? sampleRate : 48000.0;
  // The limits keep w0 above 0 and at most 0.98 pi, so its sine, and with it alpha, stays
  // positive. At 48 kHz a request for 30000 Hz becomes 23520 Hz, while an infinite one becomes
  // 1000 Hz rather than the upper limit.
  const double f = std::isfinite(frequency) ? std::clamp(frequency, 1.0, 0.49 * rate) : 1000.0;
  // The lower limit also keeps the division for alpha away from zero.
  const double qq = std::isfinite(q) ? std::clamp(q, 0.01, 100.0) : 0.707;
  const double g = std::isfinite(gain) ? gain : 0.0;

  const double w0 = 6.283185307179586 * f / rate;
  const double c = std::cos(w0);
  const double s = std::sin(w0);
  const double alpha = s / (2.0 * qq);
  // A is the square root of the linear gain, because the peaking and shelf forms reach A * A
  // between numerator and denominator: 6 dB gives A of about 1.41 and a gain of about 2.0 at the
  // peak. At 0 dB A is 1, both halves of the peaking form are equal and the response is flat.
  const double A = std::pow(10.0, g / 40.0);
  const double r = 2.0 * std::sqrt(A) * alpha;

  double b0, b1, b2, a0, a1, a2;
  switch (type) {
    case FilterType::peakingEQ:
      b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
      a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
      break;
    case FilterType::lowShelf:
      b0 = A * ((A + 1) - (A - 1) * c + r), b1 = 2 * A * ((A - 1) - (A + 1) * c), b2 = A * ((A + 1) - (A - 1) * c - r);
      a0 = (A + 1) + (A - 1) * c + r, a1 = -2 * ((A - 1) + (A + 1) * c), a2 = (A + 1) + (A - 1) * c - r;
      break;
    case FilterType::highShelf:
      b0 = A * ((A + 1) + (A - 1) * c + r), b1 = -2 * A * ((A - 1) + (A + 1) * c), b2 = A * ((A + 1) + (A - 1) * c - r);
      a0 = (A + 1) - (A - 1) * c + r, a1 = 2 * ((A - 1) - (A + 1) * c), a2 = (A + 1) - (A - 1) * c - r;
      break;
    case FilterType::lowPass:
      // The b terms and the a terms both add up to 2 * (1 - c), which makes the gain at 0 Hz
      // exactly one.
      b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
      a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
      break;
    case FilterType::highPass:
      // The b terms add up to zero, so a constant offset is removed.
      b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
      a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
      break;
    case FilterType::bandPass:
      b0 = alpha, b1 = 0, b2 = -alpha;
      a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
      break;
    case FilterType::notch:
    // Sharing the default label means the coefficients are assigned whatever value the enum holds.
    default:
      b0 = 1, b1 = -2 * c, b2 = 1;
      a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
      break;
  }
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

BiquadFilter::BiquadFilter(double rate) : sampleRate(rate) {
  updateCoefficients();
  // Nothing else can be writing yet, so this read succeeds and gives renderCopy_ a complete unit
  // to fall back on if a later read fails.
  readPublished(renderCopy_);
}

void BiquadFilter::updateCoefficients() {
  // The arithmetic is finished before publish() begins, so the sequence is odd only for the length
  // of a few stores.
  publish({computeBiquadCoefficients(filterType, frequency, gain, q, sampleRate), bypass});
}

// Needs no sequence check on the publishing thread, which cannot overlap its own writes.
BiquadCoefficients BiquadFilter::coefficients() const {
  return {b0_.load(std::memory_order_relaxed), b1_.load(std::memory_order_relaxed),
          b2_.load(std::memory_order_relaxed), a1_.load(std::memory_order_relaxed),
          a2_.load(std::memory_order_relaxed)};
}

// The counter is advanced by a plain load and store, so there must be only one writer. It goes
// from, say, 4 to 5 before the values change and to 6 once they are complete.
void BiquadFilter::publish(const Published& unit) {
  const std::uint64_t seq = sequence_.load(std::memory_order_relaxed);
  sequence_.store(seq + 1, std::memory_order_relaxed);
  // Keeps the odd count ahead of the value stores: a reader that picks up a new value then also
  // sees that the count has moved.
  std::atomic_thread_fence(std::memory_order_release);
  b0_.store(unit.coefficients.b0, std::memory_order_relaxed);
  b1_.store(unit.coefficients.b1, std::memory_order_relaxed);
  b2_.store(unit.coefficients.b2, std::memory_order_relaxed);
  a1_.store(unit.coefficients.a1, std::memory_order_relaxed);
  a2_.store(unit.coefficients.a2, std::memory_order_relaxed);
  bypass_.store(unit.bypass, std::memory_order_relaxed);
  // Release order makes the values visible to a reader that acquires this even count.
  sequence_.store(seq + 2, std::memory_order_release);
}

// On failure `out` is left untouched, which is why callers can ignore the result and go on with
// their earlier copy.
bool BiquadFilter::readPublished(Published& out) const noexcept {
  // A writer is at most a few stores long; if it was interrupted mid-way, the
  // caller keeps the previous complete unit instead of waiting.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1) continue;
    Published unit{{b0_.load(std::memory_order_relaxed), b1_.load(std::memory_order_relaxed),
                    b2_.load(std::memory_order_relaxed), a1_.load(std::memory_order_relaxed),
                    a2_.load(std::memory_order_relaxed)},
                   bypass_.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    // An unchanged even count proves that no write overlapped the loads; the fence above keeps
    // them from moving past this check.
    if (sequence_.load(std::memory_order_relaxed) == before) {
      out = unit;
      return true;
    }
  }
  return false;
}

namespace {

// One step of the section, on one channel (double) or on both channels in
// the lanes of a vector; every form uses exactly this expression, so they
// round identically.
template <typename Coefficients, typename History, typename Value>
inline Value step(const Coefficients& k, History& h, Value x) noexcept {
  // The grouping and order of the terms decide the rounding, so rearranging them would break the
  // bit-for-bit match promised between the processing functions.
  const Value y = (k.b1 * h.x1 + k.b0 * x) + k.b2 * h.x2 - k.a1 * h.y1 - k.a2 * h.y2;
  // The older slot must be filled first, or the previous input would be lost.
  h.x2 = h.x1;
  h.x1 = x;
  h.y2 = h.y1;
  h.y1 = y;
  return y;
}

// One bad input block must not silence the band for good.
void resetIfNotFinite(BiquadFilter::History& h) noexcept {
  // One NaN or infinity among the four makes the sum non-finite, opposite infinities included,
  // since they add up to NaN.
  if (!std::isfinite(h.x1 + h.x2 + h.y1 + h.y2)) h = BiquadFilter::History{};
}

}  // namespace

void BiquadFilter::process(float* samples, std::uint32_t frames, int channel) noexcept {
  if (channel < 0 || channel >= channelCount) return;
  readPublished(renderCopy_);
  // Bypass leaves the history as it stands too, so filtering later resumes from the values before
  // the bypass.
  if (renderCopy_.bypass) return;
  const BiquadCoefficients k = renderCopy_.coefficients;
  History h = history_[channel];
  for (std::uint32_t i = 0; i < frames; ++i) samples[i] = static_cast<float>(step(k, h, double{samples[i]}));
  resetIfNotFinite(h);
  history_[channel] = h;
}

void BiquadFilter::processStereo(float* left, float* right, std::uint32_t frames) noexcept {
  readPublished(renderCopy_);
  if (renderCopy_.bypass) return;
  const BiquadCoefficients k = renderCopy_.coefficients;
  History l = history_[0];
  History r = history_[1];
  // The two recurrences do not depend on each other: interleaving them hides
  // each one's latency behind the other's work.
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double xl = left[i];
    const double xr = right[i];
    left[i] = static_cast<float>(step(k, l, xl));
    right[i] = static_cast<float>(step(k, r, xr));
  }
  resetIfNotFinite(l);
  resetIfNotFinite(r);
  history_[0] = l;
  history_[1] = r;
}

namespace {

// Both channels in the two lanes of one vector: the same IEEE operations,
// lane by lane, as the scalar step (no fused multiply-add), so the same bits.
using Pair = double __attribute__((vector_size(16)));
using FloatPair = float __attribute__((vector_size(8)));

// Lane 0 is the left channel and lane 1 the right throughout, matching the indices of history_.
struct PairHistory {
  Pair x1, x2, y1, y2;
};
struct PairCoefficients {
  Pair b0, b1, b2, a1, a2;
};

PairCoefficients broadcast(const BiquadCoefficients& k) {
  return {Pair{k.b0, k.b0}, Pair{k.b1, k.b1}, Pair{k.b2, k.b2}, Pair{k.a1, k.a1}, Pair{k.a2, k.a2}};
}
PairHistory pairOf(const BiquadFilter::History& l, const BiquadFilter::History& r) {
  return {Pair{l.x1, r.x1}, Pair{l.x2, r.x2}, Pair{l.y1, r.y1}, Pair{l.y2, r.y2}};
}
BiquadFilter::History lane(const PairHistory& h, int i) { return {h.x1[i], h.x2[i], h.y1[i], h.y2[i]}; }

// Rounded to float as the one-section-at-a-time form stores it between
// sections, and back.
inline Pair viaFloat(Pair y) noexcept {
  // Without this narrowing the second section would read more precision than the float buffer
  // carries, and the cascade would no longer match two separate runs.
  return __builtin_convertvector(__builtin_convertvector(y, FloatPair), Pair);
}

}  // namespace

void BiquadFilter::processStereoCascade(BiquadFilter& first, BiquadFilter& second, float* left, float* right,
                                        std::uint32_t frames) noexcept {
  first.readPublished(first.renderCopy_);
  second.readPublished(second.renderCopy_);
  // The code below reads sample 0 and writes sample frames - 1, so it needs at least one frame.
  // Each processStereo() call handles its own bypass.
  if (first.renderCopy_.bypass || second.renderCopy_.bypass || frames == 0) {
    first.processStereo(left, right, frames);
    second.processStereo(left, right, frames);
    return;
  }
  const PairCoefficients k1 = broadcast(first.renderCopy_.coefficients);
  const PairCoefficients k2 = broadcast(second.renderCopy_.coefficients);
  PairHistory h1 = pairOf(first.history_[0], first.history_[1]);
  PairHistory h2 = pairOf(second.history_[0], second.history_[1]);
  // The first section's output for the sample before.
  Pair previous = viaFloat(step(k1, h1, Pair{left[0], right[0]}));
  for (std::uint32_t i = 1; i < frames; ++i) {
    const Pair x{left[i], right[i]};
    // The second section must consume `previous` before the first one replaces it. With three
    // frames, i = 1 writes output 0 and i = 2 writes output 1.
    const Pair y = step(k2, h2, previous);
    left[i - 1] = static_cast<float>(y[0]);
    right[i - 1] = static_cast<float>(y[1]);
    previous = viaFloat(step(k1, h1, x));
  }
  // The second section is still one sample behind here; this step writes the final output, and
  // with one frame it is the only one.
  const Pair y = step(k2, h2, previous);
  left[frames - 1] = static_cast<float>(y[0]);
  right[frames - 1] = static_cast<float>(y[1]);
  first.history_ = {lane(h1, 0), lane(h1, 1)};
  second.history_ = {lane(h2, 0), lane(h2, 1)};
  for (History& h : first.history_) resetIfNotFinite(h);
  for (History& h : second.history_) resetIfNotFinite(h);
}

// Any set but baseline goes straight to the AVX2 code, so a caller that names one must know the
// processor supports it.
void BiquadFilter::processStereoChain(std::span<const std::unique_ptr<BiquadFilter>> filters, float* left,
                                      float* right, std::uint32_t frames, InstructionSet set) noexcept {
  if (set == InstructionSet::baseline) {
    // Two sections at a time, both channels together: independent
    // recurrences the processor overlaps.
    const std::size_t count = filters.size();
    std::size_t k = 0;
    // Five filters run as (0, 1), (2, 3) and then 4 alone.
    for (; k + 1 < count; k += 2) processStereoCascade(*filters[k], *filters[k + 1], left, right, frames);
    if (k < count) filters[k]->processStereo(left, right, frames);
    return;
  }
  // Taken in batches so that the sections live on the stack, whatever the
  // number of bands.
  constexpr std::size_t kBatch = 12;
  BiquadSection sections[kBatch];
  BiquadFilter* owners[kBatch];
  std::size_t count = 0;
  auto run = [&] {
    // Filters the buffer in place, so the next batch reads this one's output and chain order
    // holds: 14 active filters run as 12 and then 2.
    runBiquadChainAvx2Fma(sections, count, left, right, frames);
    for (std::size_t i = 0; i < count; ++i) {
      const BiquadSection& s = sections[i];
      for (int c = 0; c < channelCount; ++c) {
        History h{s.x1[c], s.x2[c], s.y1[c], s.y2[c]};
        resetIfNotFinite(h);
        owners[i]->history_[c] = h;
      }
    }
    count = 0;
  };
  for (const auto& filter : filters) {
    filter->readPublished(filter->renderCopy_);
    // A bypassed filter takes no slot, so sections[] and owners[] stay dense and share their
    // indices.
    if (filter->renderCopy_.bypass) continue;
    const BiquadCoefficients& k = filter->renderCopy_.coefficients;
    const History& l = filter->history_[0];
    const History& r = filter->history_[1];
    // Regroups the history from one struct per channel to one left/right pair per field; run()
    // reverses this.
    sections[count] = {k.b0, k.b1, k.b2, k.a1, k.a2, {l.x1, r.x1}, {l.x2, r.x2}, {l.y1, r.y1}, {l.y2, r.y2}};
    owners[count++] = filter.get();
    if (count == kBatch) run();
  }
  if (count > 0) run();
}

}  // namespace pelorin::audio
