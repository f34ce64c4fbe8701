#include "BiquadChain.h"

#include <immintrin.h>

#include <algorithm>

// Everything below runs only once the caller has checked for AVX2 and FMA.
#pragma GCC push_options
#pragma GCC target("avx2,fma")

namespace pelorin::audio {
namespace {
namespace fma_chain {

// Four lanes: two sections, left and right each ({s L, s R, s+1 L, s+1 R}),
// in one AVX register.
using Vec = __m256d;
using Mask = long long __attribute__((vector_size(32)));

// Sections run side by side in one pass; a longer chain takes more passes.
constexpr std::size_t kMaxVectors = 6;
constexpr std::size_t kMaxSectionsPerPass = 2 * kMaxVectors;

struct Lanes {
  // Feedback coefficients negated, so that every term is one fused add.
  Vec b0, b1, b2, na1, na2;
  // Inside a block the section runs in transposed form: y = b0 x + s1 puts
  // one fused multiply-add between a section's input and its output, which
  // is the path every later section waits on.
  Vec s1, s2;
  // The stored history (the plain form's last inputs and outputs), followed
  // only in the few steps at either end of a block.
  Vec x1, x2, y1, y2;
};

Vec broadcastLanes(const double (&a)[4]) { return _mm256_setr_pd(a[0], a[1], a[2], a[3]); }

void load(const BiquadSection* sections, std::size_t count, std::size_t j, Lanes& v) {
  double k[5][4] = {}, h[4][4] = {};
  for (std::size_t half = 0; half < 2; ++half) {
    const std::size_t i = 2 * j + half;
    if (i >= count) break;  // a padding section: zero coefficients, its output unused
    const BiquadSection& s = sections[i];
    for (std::size_t c = 0; c < 2; ++c) {
      const std::size_t lane = 2 * half + c;
      k[0][lane] = s.b0, k[1][lane] = s.b1, k[2][lane] = s.b2, k[3][lane] = -s.a1, k[4][lane] = -s.a2;
      h[0][lane] = s.x1[c], h[1][lane] = s.x2[c], h[2][lane] = s.y1[c], h[3][lane] = s.y2[c];
    }
  }
  v.b0 = broadcastLanes(k[0]), v.b1 = broadcastLanes(k[1]), v.b2 = broadcastLanes(k[2]);
  v.na1 = broadcastLanes(k[3]), v.na2 = broadcastLanes(k[4]);
  v.x1 = broadcastLanes(h[0]), v.x2 = broadcastLanes(h[1]), v.y1 = broadcastLanes(h[2]), v.y2 = broadcastLanes(h[3]);
  // The transposed form's state that continues the plain form's history.
  v.s1 = _mm256_fmadd_pd(v.b1, v.x1, _mm256_fmadd_pd(v.b2, v.x2, _mm256_fmadd_pd(v.na1, v.y1, _mm256_mul_pd(v.na2, v.y2))));
  v.s2 = _mm256_fmadd_pd(v.b2, v.x1, _mm256_mul_pd(v.na2, v.y1));
}

void store(const Lanes& v, std::size_t count, std::size_t j, BiquadSection* sections) {
  for (std::size_t half = 0; half < 2; ++half) {
    const std::size_t i = 2 * j + half;
    if (i >= count) break;
    BiquadSection& s = sections[i];
    for (std::size_t c = 0; c < 2; ++c) {
      const std::size_t lane = 2 * half + c;
      s.x1[c] = v.x1[lane], s.x2[c] = v.x2[lane], s.y1[c] = v.y1[lane], s.y2[c] = v.y2[lane];
    }
  }
}

inline Vec select(Mask m, Vec a, Vec b) { return _mm256_blendv_pd(b, a, _mm256_castsi256_pd(__m256i(m))); }

// One step of every section: section s filters sample t - s. `rounded`
// holds each section's previous output as the next section reads it, rounded
// to float as it would be between two sections run one after the other.
// At either end of the block (`Edge`), lanes whose section has no sample at
// this step stand still, and the plain history is followed.
template <std::size_t N, bool Edge>
[[gnu::always_inline]] inline void step(Lanes (&v)[N], Vec (&rounded)[N], double left, double right, long long t,
                                        long long frames) {
  Vec in[N];
  const Vec x = _mm256_setr_pd(left, right, 0.0, 0.0);
  in[0] = _mm256_permute2f128_pd(x, rounded[0], 0x20);
#pragma GCC unroll 8
  for (std::size_t j = 1; j < N; ++j) in[j] = _mm256_permute2f128_pd(rounded[j - 1], rounded[j], 0x21);
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) {
    Lanes& l = v[j];
    const Vec y = _mm256_fmadd_pd(l.b0, in[j], l.s1);
    const Vec s1 = _mm256_fmadd_pd(l.na1, y, _mm256_fmadd_pd(l.b1, in[j], l.s2));
    const Vec s2 = _mm256_fmadd_pd(l.na2, y, _mm256_mul_pd(l.b2, in[j]));
    if constexpr (Edge) {
      const long long s = static_cast<long long>(2 * j);
      const Mask behind = t - Mask{s, s, s + 1, s + 1};
      const Mask active = (behind >= 0) & (behind < frames);
      l.s1 = select(active, s1, l.s1);
      l.s2 = select(active, s2, l.s2);
      l.x2 = select(active, l.x1, l.x2);
      l.x1 = select(active, in[j], l.x1);
      l.y2 = select(active, l.y1, l.y2);
      l.y1 = select(active, y, l.y1);
    } else {
      l.s1 = s1;
      l.s2 = s2;
    }
    rounded[j] = _mm256_cvtps_pd(_mm256_cvtpd_ps(y));
  }
}

// Up to kMaxSectionsPerPass sections (N vectors) over the whole buffer. The
// last section lags `count - 1` samples behind the input, so the output
// trails the reads and the buffer can be filtered in place. It sits in the
// last vector, in its upper half when `Even` (2N sections, else 2N - 1): a
// fixed place, so that the outputs stay in registers.
template <std::size_t N, bool Even>
void runPass(BiquadSection* sections, std::size_t count, float* left, float* right, std::uint32_t frames) {
  Lanes v[N];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) load(sections, count, j, v[j]);
  Vec rounded[N];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) rounded[j] = _mm256_setzero_pd();
  const std::size_t lag = count - 1;
  constexpr int kLastLane = Even ? 2 : 0;
  const auto n = static_cast<long long>(frames);
  auto emit = [&](std::size_t t) __attribute__((always_inline)) {
    const std::size_t o = t - lag;
    left[o] = static_cast<float>(rounded[N - 1][kLastLane]);
    right[o] = static_cast<float>(rounded[N - 1][kLastLane + 1]);
  };
  auto edge = [&](std::size_t t) __attribute__((always_inline)) {
    const bool reads = t < frames;
    step<N, true>(v, rounded, reads ? left[t] : 0.0, reads ? right[t] : 0.0, static_cast<long long>(t), n);
    if (t >= lag) emit(t);
  };
  // Every section works on the steps in between, and none is on one of its
  // last two samples, whose history the block leaves behind.
  const std::size_t steps = frames + lag;
  const std::size_t middleBegin = lag, middleEnd = std::max<std::size_t>(lag, frames < 2 ? 0 : frames - 2);
  std::size_t t = 0;
  for (; t < middleBegin; ++t) edge(t);
  for (; t < middleEnd; ++t) {
    step<N, false>(v, rounded, left[t], right[t], 0, n);
    emit(t);
  }
  for (; t < steps; ++t) edge(t);
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) store(v[j], count, j, sections);
}

void runChain(BiquadSection* sections, std::size_t count, float* left, float* right, std::uint32_t frames) {
  if (frames == 0) return;
  for (std::size_t first = 0; first < count; first += kMaxSectionsPerPass) {
    const std::size_t n = std::min(kMaxSectionsPerPass, count - first);
    BiquadSection* s = sections + first;
    switch (n) {
      case 1: runPass<1, false>(s, n, left, right, frames); break;
      case 2: runPass<1, true>(s, n, left, right, frames); break;
      case 3: runPass<2, false>(s, n, left, right, frames); break;
      case 4: runPass<2, true>(s, n, left, right, frames); break;
      case 5: runPass<3, false>(s, n, left, right, frames); break;
      case 6: runPass<3, true>(s, n, left, right, frames); break;
      case 7: runPass<4, false>(s, n, left, right, frames); break;
      case 8: runPass<4, true>(s, n, left, right, frames); break;
      case 9: runPass<5, false>(s, n, left, right, frames); break;
      case 10: runPass<5, true>(s, n, left, right, frames); break;
      case 11: runPass<6, false>(s, n, left, right, frames); break;
      default: runPass<6, true>(s, n, left, right, frames); break;
    }
  }
}

}  // namespace fma_chain
}  // namespace

void runBiquadChainAvx2Fma(BiquadSection* sections, std::size_t count, float* left, float* right,
                           std::uint32_t frames) noexcept {
  fma_chain::runChain(sections, count, left, right, frames);
}

}  // namespace pelorin::audio

#pragma GCC pop_options

namespace pelorin::audio {

bool instructionSetSupported(InstructionSet set) noexcept {
  switch (set) {
    case InstructionSet::baseline: return true;
    case InstructionSet::avx2Fma: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }
  return false;
}

InstructionSet bestInstructionSet() noexcept {
  static const InstructionSet best =
      instructionSetSupported(InstructionSet::avx2Fma) ? InstructionSet::avx2Fma : InstructionSet::baseline;
  return best;
}

}  // namespace pelorin::audio
