#pragma once
// How the filters' output on an instruction set must compare with the same
// filters run one section after another on the baseline one: bit for bit on
// the baseline set. With fused multiply-adds the double sums round
// differently, so now and then a sample differs in its last bit, and that
// difference carries on into the samples after it: each sample within a
// millionth of the reference's peak (a ratio to the sample itself says
// nothing near a zero crossing), and almost every sample still identical
// (each section's output is rounded to float as between separate sections),
// counting those at least that millionth of the peak: below it, as in a
// tail dying away into silence, the last bits of either path are noise of
// the rounding alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "BiquadChain.h"

namespace pelorin::testing {

inline constexpr double kFusedTolerance = 1e-6;       // of the reference's peak
inline constexpr double kFusedIdenticalShare = 0.99;  // of the samples above the tolerance

inline ::testing::AssertionResult matchesReference(const float* actual, const float* reference, std::size_t n,
                                                   audio::InstructionSet set) {
  if (n == 0) return ::testing::AssertionSuccess();
  if (set == audio::InstructionSet::baseline) {
    if (std::memcmp(actual, reference, n * sizeof(float)) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not bit for bit the reference";
  }
  double peak = 0, worst = 0;
  std::size_t identical = 0, counted = 0, worstAt = 0;
  for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(double(reference[i])));
  for (std::size_t i = 0; i < n; ++i) {
    if (std::fabs(double(reference[i])) >= kFusedTolerance * peak) {
      ++counted;
      identical += std::memcmp(&actual[i], &reference[i], sizeof(float)) == 0;
    }
    const double d = std::fabs(double(actual[i]) - double(reference[i]));
    if (!(d <= worst)) worst = d, worstAt = i;  // a NaN is the worst of all
  }
  if (!(worst <= kFusedTolerance * peak))
    return ::testing::AssertionFailure() << "sample " << worstAt << " is " << actual[worstAt] << ", the reference "
                                         << reference[worstAt] << ": off by " << worst / peak << " of the peak "
                                         << peak;
  if (double(identical) < kFusedIdenticalShare * double(counted))
    return ::testing::AssertionFailure() << "only " << identical << " of " << counted
                                         << " samples above the tolerance bit for bit the reference";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult matchesReference(const std::vector<float>& actual,
                                                   const std::vector<float>& reference, audio::InstructionSet set) {
  if (actual.size() != reference.size()) return ::testing::AssertionFailure() << "lengths differ";
  return matchesReference(actual.data(), reference.data(), actual.size(), set);
}

}  // namespace pelorin::testing
