#pragma once
// Runs a chain of biquad sections over a stereo buffer in one pass: every
// section and channel is a lane of a short vector, each section one sample
// behind the one before it, so the recurrences of the whole chain overlap
// instead of waiting for each other. The arithmetic of every lane is the
// plain double-precision section step, with each section's output rounded to
// float before the next one reads it, so the result is bit for bit that of
// running the sections one after the other.
//
// Built for AVX2, which holds four lanes in one register (the sum is taken
// without fused multiply-adds, which would change the bits); the caller
// checks that the processor has it.
#include <cstddef>
#include <cstdint>

namespace pelorin::audio {

enum class InstructionSet { baseline, avx2 };

// The widest set this processor runs.
InstructionSet bestInstructionSet() noexcept;
bool instructionSetSupported(InstructionSet set) noexcept;

struct BiquadSection {
  double b0, b1, b2, a1, a2;  // already divided by a0
  double x1[2], x2[2], y1[2], y2[2];  // history, [0] left, [1] right
};

// Filters `frames` samples of both channels in place through `count`
// sections in order and leaves each section's history as it stands after the
// last sample. Only where instructionSetSupported(InstructionSet::avx2).
void runBiquadChainAvx2(BiquadSection* sections, std::size_t count, float* left, float* right,
                        std::uint32_t frames) noexcept;

}  // namespace pelorin::audio
