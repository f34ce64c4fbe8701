// The live separator's inference side with the generated four-stem gain
// model (stem s = (s + 1) x input): what reaches the stem ring, the seam fade,
// the ring-full skip, the underrun line, and the failures of model and run.
#include <gtest/gtest.h>

#include <array>

#include "LiveSeparatorHarness.h"
#include "ResampleLinear.h"
#include "log/Logger.h"

namespace pelorin::stems {
namespace {

using testing::liveModel;
using testing::SeparatorUnderTest;
using testing::songFrames;
constexpr std::int64_t kWindow = LiveSeparator::kWindowFrames;

// What the separator writes for a window of song frames [start, start +
// kWindow): each channel to 308,700 samples and back to 336,000.
std::array<std::vector<float>, 2> roundTrip(std::int64_t start) {
  std::vector<float> left, right;
  songFrames(start, kWindow, left, right);
  std::array<std::vector<float>, 2> out;
  out[0] = resampleLinear(resampleLinear(left, LiveSeparator::kModelFrames), kWindow);
  out[1] = resampleLinear(resampleLinear(right, LiveSeparator::kModelFrames), kWindow);
  return out;
}

// Reads `frames` frames from the stem ring as the render thread would.
std::array<std::vector<float>, 2> readAll(LiveSeparator& separator, std::int64_t frames) {
  std::array<std::vector<float>, 2> out{std::vector<float>(frames), std::vector<float>(frames)};
  for (std::int64_t done = 0; done < frames; done += 512) {
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(512, frames - done));
    EXPECT_TRUE(separator.buffers().readStems(out[0].data() + done, out[1].data() + done, n)) << done;
  }
  return out;
}

TEST(LiveSeparatorTest, FirstRunGivesTheGainWeightedStemsAfterTheDrySignal) {
  SeparatorUnderTest t(liveModel("Demucs.onnx"));
  // Gains 0.5, 1, muted, 1.5 of stems scaled 1, 2, 3, 4: 0.5 + 2 + 0 + 6.
  const std::array<float, 4> gains = {0.5f, 1.0f, 0.0f, 1.5f};
  for (std::uint32_t s = 0; s < 4; ++s) t.separator.buffers().setStemGain(s, gains[s]);
  t.separator.setEnabled(true);

  t.feed(kWindow - 512);
  std::array<float, 512> left{}, right{};
  left.fill(0.25f);
  EXPECT_FALSE(t.separator.buffers().readStems(left.data(), right.data(), 512));
  EXPECT_EQ(left[0], 0.25f) << "before the first run the dry signal stays";
  t.feed(512);

  ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference: "));
  EXPECT_EQ(t.separator.buffers().stemFramesAvailable(), kWindow);
  const auto got = readAll(t.separator, kWindow);
  std::vector<float> dryL, dryR;
  songFrames(0, kWindow, dryL, dryR);
  double worst = 0;
  for (std::int64_t i = 0; i < kWindow; ++i) {
    worst = std::max(worst, std::abs(static_cast<double>(got[0][i]) - 8.5 * dryL[i]));
    worst = std::max(worst, std::abs(static_cast<double>(got[1][i]) - 8.5 * dryR[i]));
  }
  EXPECT_LT(worst, 1e-4);
  const auto timing = t.console.lines();
  const auto line = std::find_if(timing.begin(), timing.end(),
                                 [](const std::string& l) { return l.starts_with("[StemSeparator] inference: "); });
  EXPECT_NE(line->find("ms, hop: 7000ms, buffered: 7000ms, underruns: 0"), std::string::npos) << *line;
}

TEST(LiveSeparatorTest, LaterRunsAppendTheNewFramesAndFadeTheLastOnesIntoTheirNewValues) {
  SeparatorUnderTest t(liveModel("Demucs.onnx"));
  t.separator.setEnabled(true);
  t.feed(kWindow);
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference: ", 1));
  // 3,000 new frames: shorter than the 4,096-frame fade, so the fade covers
  // the last 3,000 frames the first run wrote.
  constexpr std::int64_t kNew = 3000;
  t.feed(kNew);
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference: ", 2));
  EXPECT_EQ(t.separator.buffers().stemFramesAvailable(), kWindow + kNew);

  const auto got = readAll(t.separator, kWindow + kNew);
  const auto first = roundTrip(0);      // song frames [0, kWindow)
  const auto second = roundTrip(kNew);  // song frames [kNew, kWindow + kNew)
  double worst = 0;
  for (int c = 0; c < 2; ++c) {
    for (std::int64_t f = 0; f < kWindow + kNew; ++f) {
      double expected = 0;  // the sum of stems 1 + 2 + 3 + 4 of song frame f
      if (f < kWindow - kNew) {
        expected = 10.0 * first[c][f];
      } else if (f < kWindow) {
        const float a = static_cast<float>(f - (kWindow - kNew)) / static_cast<float>(kNew);
        expected = 10.0 * (a * second[c][f - kNew] + (1 - a) * first[c][f]);
      } else {
        expected = 10.0 * second[c][f - kNew];
      }
      worst = std::max(worst, std::abs(got[c][f] - expected));
    }
  }
  EXPECT_LT(worst, 1e-5);
}

TEST(LiveSeparatorTest, TheLiveOutputFollowsTheDelayedSongAcrossEverySeam) {
  // With the gain model every run's stems sum to ten times the song, so the
  // live output must be the song, delayed, within what resampling to the
  // model's rate and back loses, at the seams as much as inside a run. Runs
  // of every size: shorter than the fade, as long, longer, a single frame.
  SeparatorUnderTest t(liveModel("Demucs.onnx"));
  t.separator.setEnabled(true);
  t.feed(kWindow);
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference: ", 1));
  const std::int64_t hops[] = {3000, 4096, 10000, 512, 50000, 1, 7000};
  std::vector<std::int64_t> windowEnds = {kWindow};
  for (const std::int64_t hop : hops) {
    t.feed(hop);
    windowEnds.push_back(windowEnds.back() + hop);
    ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference: ", windowEnds.size()));
  }
  const std::int64_t total = windowEnds.back();
  double resamplingLoss = 0;  // the largest of the runs' own
  for (const std::int64_t end : windowEnds) {
    const auto window = roundTrip(end - kWindow);
    std::vector<float> left, right;
    songFrames(end - kWindow, kWindow, left, right);
    for (std::int64_t i = 0; i < kWindow; ++i)
      resamplingLoss = std::max({resamplingLoss, 10.0 * std::abs(window[0][i] - left[i]),
                                 10.0 * std::abs(window[1][i] - right[i])});
  }
  ASSERT_EQ(t.separator.buffers().stemFramesAvailable(), total);
  const auto got = readAll(t.separator, total);
  std::vector<float> left, right;
  songFrames(0, total, left, right);
  double worst = 0;
  std::int64_t worstAt = 0;
  for (std::int64_t f = 0; f < total; ++f) {
    const double error = std::max(std::abs(got[0][f] - 10.0 * left[f]), std::abs(got[1][f] - 10.0 * right[f]));
    if (error > worst) worst = error, worstAt = f;
  }
  EXPECT_LE(worst, resamplingLoss * 1.01 + 1e-6) << "at frame " << worstAt;
  EXPECT_LT(resamplingLoss, 1e-3);
}

TEST(LiveSeparatorTest, AFullRingSkipsTheRunsWrite) {
  SeparatorUnderTest t(liveModel("Demucs.onnx"));
  t.separator.setEnabled(true);
  // Nothing is read: 4 windows fit in the 30 s ring, the fifth does not.
  for (std::size_t run = 1; run <= 4; ++run) {
    t.feed(kWindow);
    ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference: ", run));
  }
  EXPECT_EQ(t.console.count("[StemSeparator] ring buffer full, skipping write"), 0u);
  EXPECT_EQ(t.separator.buffers().stemFramesAvailable(), 4 * kWindow);
  t.feed(kWindow);
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] ring buffer full, skipping write"));
  EXPECT_EQ(t.separator.buffers().stemFramesAvailable(), 4 * kWindow);
}

TEST(LiveSeparatorTest, UnderrunsArePrintedByTheInferenceSideEveryHundred) {
  SeparatorUnderTest t(liveModel("Demucs.onnx"));
  t.separator.setEnabled(true);
  t.feed(kWindow);
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference: "));
  std::vector<float> left(kWindow + 512), right(kWindow + 512);
  ASSERT_TRUE(t.separator.buffers().readStems(left.data(), right.data(), kWindow - 100));
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(t.separator.buffers().readStems(left.data(), right.data(), 512));
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] UNDERRUN #1, avail=100, need=512"));
  EXPECT_FALSE(t.separator.buffers().readStems(left.data(), right.data(), 512));
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] UNDERRUN #101, avail=100, need=512"));
  EXPECT_EQ(t.separator.buffers().underrunCount(), 101);
  EXPECT_EQ(t.console.count("[StemSeparator] UNDERRUN"), 2u);
  for (auto id : t.console.threads("[StemSeparator] UNDERRUN")) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(LiveSeparatorTest, ModelAndRunFailuresAreLoggedAndWriteNothing) {
  struct Case {
    std::optional<std::string> model;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "Demucs.onnx not found in bundle"},
      {"junk.onnx", "Failed to load model: "},
      {"renamed.onnx", "No 'stems' output"},
      {"short.onnx", "Output data too small"},
      {"double.onnx", "Inference failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model.value_or("no model"));
    auto sink = std::make_shared<log::CaptureSink>();
    log::setSink(sink);
    SeparatorUnderTest t(c.model ? std::optional(liveModel(c.model->c_str())) : std::nullopt);
    t.separator.setEnabled(true);
    t.feed(kWindow);
    // Timing lines follow every run, whatever its outcome.
    ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference: "));
    t.separator.setEnabled(false);
    ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference loop stopped"));
    log::setSink(nullptr);
    const auto messages = sink->messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [&](const std::string& m) { return m.starts_with(c.logged); }));
    EXPECT_EQ(t.separator.buffers().stemFramesAvailable(), 0);
  }
}

TEST(LiveSeparatorTest, PublishedStateArrivesOnTheMainQueue) {
  ManualMainQueue queue;
  testing::ConsoleRecorder console;
  bool loaded = false;
  std::vector<bool> processing;
  std::vector<double> finished;
  LiveSeparator::Callbacks callbacks{[&] { loaded = true; }, [&](bool p) { processing.push_back(p); },
                                     [&](double ms) { finished.push_back(ms); }};
  LiveSeparator separator(queue, liveModel("Demucs.onnx"), callbacks, console.sink());
  separator.setPollIntervals(std::chrono::milliseconds(2), std::chrono::milliseconds(2));
  separator.setEnabled(true);
  std::vector<float> left, right;
  songFrames(0, kWindow, left, right);
  separator.buffers().appendInput(left.data(), right.data(), kWindow);
  ASSERT_TRUE(console.waitFor("[StemSeparator] inference: "));
  separator.setEnabled(false);
  ASSERT_TRUE(console.waitFor("[StemSeparator] inference loop stopped"));
  EXPECT_FALSE(loaded) << "nothing runs before the main queue does";
  queue.runPending();
  EXPECT_TRUE(loaded);
  ASSERT_GE(processing.size(), 2u);
  EXPECT_EQ(processing[0], true);
  EXPECT_EQ(processing[1], false);
  ASSERT_GE(finished.size(), 1u);
  EXPECT_GT(finished[0], 0.0);
}

TEST(LiveSeparatorTest, NoRunBeforeAWholeWindowAndASwitchOnStartsAfresh) {
  SeparatorUnderTest t(liveModel("Demucs.onnx"));
  t.separator.setEnabled(true);
  t.feed(kWindow - 1);
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference loop started"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the loop polls every 2 ms
  EXPECT_EQ(t.console.count("[StemSeparator] inference: "), 0u);
  // Off and on again while the loop still waits: positions restart at 0 and
  // one loop carries on, needing a whole new window.
  t.separator.setEnabled(false);
  t.separator.setEnabled(true);
  EXPECT_EQ(t.separator.buffers().inputSampleCount.load(), 0);
  t.feed(kWindow);
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference: "));
  EXPECT_EQ(t.separator.buffers().stemFramesAvailable(), kWindow);
  t.separator.setEnabled(false);
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference loop stopped"));
  EXPECT_LE(t.console.count("[StemSeparator] inference loop started"), 2u);
  EXPECT_EQ(t.console.count("[StemSeparator] inference loop started"),
            t.console.count("[StemSeparator] inference loop stopped"));
}

TEST(ResampleLinearTest, EndsAlignAndShortInputsGiveZeros) {
  const std::vector<float> ramp = {0, 1, 2, 3, 4};
  EXPECT_EQ(resampleLinear(ramp, 9), (std::vector<float>{0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4}));
  EXPECT_EQ(resampleLinear(ramp, 3), (std::vector<float>{0, 2, 4}));
  EXPECT_EQ(resampleLinear(ramp, 1), (std::vector<float>{0}));
  EXPECT_TRUE(resampleLinear(ramp, 0).empty());
  EXPECT_EQ(resampleLinear(std::vector<float>{7}, 3), (std::vector<float>(3, 0.0f)));
}

}  // namespace
}  // namespace pelorin::stems
