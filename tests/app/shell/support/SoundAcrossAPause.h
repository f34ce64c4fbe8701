#pragma once
// The judgement of an end-to-end take paused once, of a source that shows
// a clock while an application clicks once a second: the clicks sit at one
// point of the clock's second before the pause and after it, within 5 ms.
// A machine so loaded that the clicks on one side already scatter by more
// than that cannot show 5 ms: there the shift is held to twice the scatter,
// which still finds a pause that moves the sound by tens of milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "SoundOnPicture.h"

namespace pelorin::testing {

// `paused` and `length` in seconds of the take's file (the pause left out);
// at least `enough` clicks on each side of the pause.
inline ::testing::AssertionResult soundStaysOnPictureAcrossThePause(const std::filesystem::path& movie, double paused,
                                                                    double length, int enough) {
  const std::vector<ClickPhase> clicks = clickPhases(movie);
  for (const auto& c : clicks) std::printf("click at %.3f s: %.1f ms into the clock's second\n", c.fileSeconds, c.phaseMs);
  const PhasesAroundAPause phases = phasesAroundAPause(clicks, paused, length);
  std::printf("before the pause %.1f ms, after it %.1f ms, scatter %.1f ms\n", phases.before, phases.after, phases.scatter);
  if (phases.beforeCount < enough || phases.afterCount < enough)
    return ::testing::AssertionFailure() << phases.beforeCount << " clicks heard before the pause and "
                                         << phases.afterCount << " after it";
  const double moved = phaseDifference(phases.after, phases.before);
  const double allowed = std::max(5.0, 2 * phases.scatter);
  if (std::abs(moved) >= allowed)
    return ::testing::AssertionFailure() << "the pause moved the sound against the picture by " << moved
                                         << " ms (clicks scatter by up to " << phases.scatter << " ms)";
  return ::testing::AssertionSuccess();
}

}  // namespace pelorin::testing
