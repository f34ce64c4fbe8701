#pragma once
// Runs a chain of biquad sections over a stereo buffer in one pass: every
// section and channel is a lane of a short vector, each section one sample
// behind the one before it, so the recurrences of the whole chain overlap
// instead of waiting for each other. Every lane computes in double precision
// with fused multiply-adds, and each section's output is rounded to float
// before the next one reads it, as when the sections run one after the
// other; the result differs from that only by the rounding of the double
// sums (far below what a float holds).
//
// Built for AVX2 with FMA, which holds four lanes in one register; the caller
// checks that the processor has them.
#include <cstddef>
#include <cstdint>

namespace pelorin::audio {

enum class InstructionSet { baseline, avx2Fma };

// The widest set this processor runs.
InstructionSet bestInstructionSet() noexcept;
bool instructionSetSupported(InstructionSet set) noexcept;

struct BiquadSection {
  double b0, b1, b2, a1, a2;  // already divided by a0
  double x1[2], x2[2], y1[2], y2[2];  // history, [0] left, [1] right
};

// Filters `frames` samples of both channels in place through `count`
// sections in order and leaves each section's history as it stands after the
// last sample. Only where instructionSetSupported(InstructionSet::avx2Fma).
void runBiquadChainAvx2Fma(BiquadSection* sections, std::size_t count, float* left, float* right,
                           std::uint32_t frames) noexcept;

}  // namespace pelorin::audio
