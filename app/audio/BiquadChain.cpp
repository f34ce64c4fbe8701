#include "BiquadChain.h"

#include <algorithm>

namespace pelorin::audio {
namespace {

// Four lanes: two sections, left and right each ({s L, s R, s+1 L, s+1 R}),
// in one AVX register.
using Vec = double __attribute__((vector_size(32)));
using FloatVec = float __attribute__((vector_size(16)));
using Mask = long long __attribute__((vector_size(32)));

// Sections run side by side in one pass; a longer chain takes more passes.
constexpr std::size_t kMaxVectors = 6;
constexpr std::size_t kMaxSectionsPerPass = 2 * kMaxVectors;

struct Lanes {
  Vec b0, b1, b2, a1, a2;
  Vec x1, x2, y1, y2;
};

[[gnu::always_inline]] inline void load(const BiquadSection* sections, std::size_t count, std::size_t j, Lanes& v) {
  double k[5][4] = {}, h[4][4] = {};
  for (std::size_t half = 0; half < 2; ++half) {
    const std::size_t i = 2 * j + half;
    if (i >= count) break;  // a padding section: zero coefficients, its output unused
    const BiquadSection& s = sections[i];
    for (std::size_t c = 0; c < 2; ++c) {
      const std::size_t lane = 2 * half + c;
      k[0][lane] = s.b0, k[1][lane] = s.b1, k[2][lane] = s.b2, k[3][lane] = s.a1, k[4][lane] = s.a2;
      h[0][lane] = s.x1[c], h[1][lane] = s.x2[c], h[2][lane] = s.y1[c], h[3][lane] = s.y2[c];
    }
  }
  Vec* fields[] = {&v.b0, &v.b1, &v.b2, &v.a1, &v.a2, &v.x1, &v.x2, &v.y1, &v.y2};
  for (std::size_t f = 0; f < 9; ++f) {
    const double* a = f < 5 ? k[f] : h[f - 5];
    *fields[f] = Vec{a[0], a[1], a[2], a[3]};
  }
}

[[gnu::always_inline]] inline void store(const Lanes& v, std::size_t count, std::size_t j, BiquadSection* sections) {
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

// One step of every section: section s filters sample t - s. `rounded`
// holds each section's previous output as the next section reads it (rounded
// to float); lanes whose section has no sample at this step keep their
// history when `Masked`.
template <std::size_t N, bool Masked>
[[gnu::always_inline]] inline void step(Lanes (&v)[N], Vec (&rounded)[N], double left, double right, long long t,
                                        long long frames) {
  Vec in[N];
  const Vec x{left, right, 0.0, 0.0};
  in[0] = __builtin_shufflevector(x, rounded[0], 0, 1, 4, 5);
#pragma GCC unroll 8
  for (std::size_t j = 1; j < N; ++j) in[j] = __builtin_shufflevector(rounded[j - 1], rounded[j], 2, 3, 4, 5);
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) {
    Lanes& l = v[j];
    // The section's step, in the order and rounding of the one-section form.
    const Vec y = (l.b1 * l.x1 + l.b0 * in[j]) + l.b2 * l.x2 - l.a1 * l.y1 - l.a2 * l.y2;
    if constexpr (Masked) {
      const long long s = static_cast<long long>(2 * j);
      const Mask behind = t - Mask{s, s, s + 1, s + 1};
      const Mask active = (behind >= 0) & (behind < frames);
      l.x2 = active ? l.x1 : l.x2;
      l.x1 = active ? in[j] : l.x1;
      l.y2 = active ? l.y1 : l.y2;
      l.y1 = active ? y : l.y1;
    } else {
      l.x2 = l.x1;
      l.x1 = in[j];
      l.y2 = l.y1;
      l.y1 = y;
    }
    rounded[j] = __builtin_convertvector(__builtin_convertvector(y, FloatVec), Vec);
  }
}

// Up to kMaxSectionsPerPass sections (N vectors) over the whole buffer. The
// last section lags `count - 1` samples behind the input, so the output
// trails the reads and the buffer can be filtered in place.
template <std::size_t N>
[[gnu::always_inline]] inline void runPass(BiquadSection* sections, std::size_t count, float* left, float* right,
                                           std::uint32_t frames) {
  Lanes v[N];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) load(sections, count, j, v[j]);
  Vec rounded[N] = {};
  const std::size_t lag = count - 1;
  const std::size_t lastVector = lag / 2, lastLane = 2 * (lag % 2);
  const auto n = static_cast<long long>(frames);
  auto emit = [&](std::size_t t) {
    const std::size_t o = t - lag;
    left[o] = static_cast<float>(rounded[lastVector][lastLane]);
    right[o] = static_cast<float>(rounded[lastVector][lastLane + 1]);
  };
  const std::size_t steps = frames + lag;
  // Ramp up and down one section at a time; in between every section works.
  const std::size_t fullBegin = std::min<std::size_t>(lag, frames), fullEnd = std::max<std::size_t>(lag, frames);
  std::size_t t = 0;
  for (; t < fullBegin; ++t) {
    step<N, true>(v, rounded, left[t], right[t], static_cast<long long>(t), n);
    if (t >= lag) emit(t);
  }
  if (lag < frames) {
    for (; t < frames; ++t) {
      step<N, false>(v, rounded, left[t], right[t], 0, n);
      emit(t);
    }
  } else {
    // Fewer samples than sections: no step has every section working.
    for (; t < fullEnd; ++t) {
      step<N, true>(v, rounded, t < frames ? left[t] : 0.0, t < frames ? right[t] : 0.0, static_cast<long long>(t), n);
      if (t >= lag) emit(t);
    }
  }
  for (; t < steps; ++t) {
    step<N, true>(v, rounded, 0.0, 0.0, static_cast<long long>(t), n);
    emit(t);
  }
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) store(v[j], count, j, sections);
}

[[gnu::always_inline]] inline void runChain(BiquadSection* sections, std::size_t count, float* left, float* right,
                                            std::uint32_t frames) {
  if (frames == 0) return;
  for (std::size_t first = 0; first < count; first += kMaxSectionsPerPass) {
    const std::size_t n = std::min(kMaxSectionsPerPass, count - first);
    BiquadSection* s = sections + first;
    switch ((n + 1) / 2) {
      case 1: runPass<1>(s, n, left, right, frames); break;
      case 2: runPass<2>(s, n, left, right, frames); break;
      case 3: runPass<3>(s, n, left, right, frames); break;
      case 4: runPass<4>(s, n, left, right, frames); break;
      case 5: runPass<5>(s, n, left, right, frames); break;
      default: runPass<6>(s, n, left, right, frames); break;
    }
  }
}

}  // namespace

bool instructionSetSupported(InstructionSet set) noexcept {
  switch (set) {
    case InstructionSet::baseline: return true;
    case InstructionSet::avx2: return __builtin_cpu_supports("avx2");
  }
  return false;
}

InstructionSet bestInstructionSet() noexcept {
  static const InstructionSet best =
      instructionSetSupported(InstructionSet::avx2) ? InstructionSet::avx2 : InstructionSet::baseline;
  return best;
}

[[gnu::target("avx2")]] void runBiquadChainAvx2(BiquadSection* sections, std::size_t count, float* left,
                                                float* right, std::uint32_t frames) noexcept {
  runChain(sections, count, left, right, frames);
}

}  // namespace pelorin::audio
