// The live separator's observable face: presets, gains and mutes as the
// render thread's gain cache sees them, the switch, and the model state.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <fstream>
#include <thread>

#include "LiveSeparatorHarness.h"
#include "StemSeparator.h"
#include "log/Logger.h"

namespace pelorin::stems {
namespace {

using testing::ConsoleRecorder;
using testing::liveModel;

// The four cached gains in the order drums, bass, other, vocals. The expected arrays in the tests
// below are written in that order, so {1, 1, 1, 0} means that only the vocals are silent.
std::array<float, 4> cache(StemSeparator& s) {
  return {s.cachedGain(Stem::drums), s.cachedGain(Stem::bass), s.cachedGain(Stem::other), s.cachedGain(Stem::vocals)};
}

// The separator comes last because its constructor uses the queue and the console: members are
// built in declaration order and destroyed in reverse, so both outlive it. Without a path the
// separator starts with no model.
struct Fixture {
  explicit Fixture(std::optional<std::filesystem::path> model = std::nullopt)
      : separator(queue, std::move(model), console.sink()) {}
  ManualMainQueue queue;
  ConsoleRecorder console;
  StemSeparator separator;
};

TEST(StemSeparatorTest, PresetsSetTheGainCache) {
  struct Case {
    StemPreset preset;
    std::array<float, 4> cached;  // from gains 0.3, 0.6, 0.9, 1.2, nothing muted
  };
  const std::vector<Case> cases = {
      {StemPreset::all, {1, 1, 1, 1}},          {StemPreset::karaoke, {1, 1, 1, 0}},
      {StemPreset::instrumental, {1, 1, 1, 0}}, {StemPreset::vocals, {0, 0, 0, 1}},
      {StemPreset::drums, {1, 0, 0, 0}},        {StemPreset::bass, {0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.preset)));
    // A separator of its own for each case, so that the mutes and gains of one preset cannot
    // colour the result of the next.
    Fixture f;
    const std::array<float, 4> gains = {0.3f, 0.6f, 0.9f, 1.2f};
    // None of the starting gains is 1, so a 1 in the expected cache shows that the preset reset
    // the gain and did not merely unmute. With the drums preset the drums go from 0.3 to 1 while
    // the others read 0.
    for (Stem stem : kAllStems) f.separator.setStemGain(stem, gains[index(stem)]);
    f.separator.setCurrentPreset(c.preset);
    EXPECT_EQ(cache(f.separator), c.cached);
    EXPECT_EQ(f.separator.currentPresetName().toStdString(), rawValue(c.preset));
  }
  // The single-stem presets keep the other stems' gains for later.
  Fixture f;
  f.separator.setStemGain(Stem::bass, 0.4f);
  // The vocals preset silences the bass by muting it: its cached gain is 0, but its own gain stays
  // 0.4 and is heard again once the mute is lifted.
  f.separator.setCurrentPreset(StemPreset::vocals);
  EXPECT_FLOAT_EQ(f.separator.stemGain(Stem::bass), 0.4f);
  f.separator.setStemMuted(Stem::bass, false);
  EXPECT_FLOAT_EQ(f.separator.cachedGain(Stem::bass), 0.4f);
}

TEST(StemSeparatorTest, ChoosingTheCurrentPresetAgainUndoesLaterChanges) {
  Fixture f;
  f.separator.setCurrentPreset(StemPreset::karaoke);
  f.separator.setStemGain(Stem::drums, 0.2f);
  f.separator.setStemMuted(Stem::vocals, false);
  // Attached after the first choice of karaoke, so that it counts just what the second choice
  // emits.
  QSignalSpy presetChanged(&f.separator, &StemSeparator::currentPresetChanged);
  // The preset is applied again although it is already current: the drums go back from 0.2 to 1
  // and the vocals are muted again. No change is signalled, because the preset's value stays the
  // same.
  f.separator.setCurrentPreset(StemPreset::karaoke);
  EXPECT_EQ(cache(f.separator), (std::array<float, 4>{1, 1, 1, 0}));
  EXPECT_EQ(presetChanged.count(), 0);
  // The mute button records a preset without applying it.
  f.separator.recordPreset(StemPreset::all);
  // The cache still holds karaoke's values while the current preset already reads as all.
  EXPECT_EQ(cache(f.separator), (std::array<float, 4>{1, 1, 1, 0}));
  EXPECT_EQ(f.separator.currentPreset(), StemPreset::all);
}

TEST(StemSeparatorTest, GainMapsReadMissingEntriesAsDefaults) {
  Fixture f;
  f.separator.setStemGainsMap({{"bass", 1.5}});
  f.separator.setStemMutedMap({{"other", true}});
  // Drums and vocals are missing from the gain map and read as 1. Other is the one stem muted by
  // its map, so it is 0 although its gain is the default.
  EXPECT_EQ(cache(f.separator), (std::array<float, 4>{1, 1.5f, 0, 1}));
  f.separator.setAllGains(0.0f);
  EXPECT_EQ(cache(f.separator), (std::array<float, 4>{0, 0, 0, 0}));
  // The map above muted other, so the mutes are lifted before 0.7 is expected from all four stems.
  f.separator.setAllMuted(false);
  f.separator.setAllGains(0.7f);
  EXPECT_EQ(cache(f.separator), (std::array<float, 4>{0.7f, 0.7f, 0.7f, 0.7f}));
  EXPECT_EQ(f.separator.stemGainsMap().value("vocals").toFloat(), 0.7f);
}

TEST(StemSeparatorTest, ModelStateFollowsTheFile) {
  // Shared with the logger, so that the test can read the messages while a load is still writing
  // them.
  auto logs = std::make_shared<log::CaptureSink>();
  log::setSink(logs);
  pelorin::testing::TemporaryFolder folder;
  std::ofstream(folder / "Demucs.onnx") << "not a model";
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> model;
    std::string logged;  // the load has ended once this is in the log
  };
  const Case cases[] = {
      {"no path", std::nullopt, "Demucs.onnx not found in bundle"},
      {"no file", folder / "absent.onnx", "Demucs.onnx not found in bundle"},
      {"not a model", folder / "Demucs.onnx", "Failed to load model: "},
  };
  // Matches by prefix, since the load failure's message goes on with a detail that the test does
  // not fix.
  const auto logged = [&](const std::string& prefix) {
    for (const auto& message : logs->messages())
      if (message.starts_with(prefix)) return true;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two cases wait for the same message. Without this the second would find the first
    // one's and end its wait before its own load had finished.
    logs->clear();
    Fixture f(c.model);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!logged(c.logged) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(logged(c.logged));
    // Runs what the load posted before looking at the state. Otherwise a false could just mean
    // that the result had not been delivered yet.
    f.queue.runPending();
    EXPECT_FALSE(f.separator.isModelLoaded());
  }
  log::setSink(nullptr);

  Fixture present(liveModel("Demucs.onnx"));
  QSignalSpy loaded(&present.separator, &StemSeparator::isModelLoadedChanged);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Nothing else drains this queue, so the loop has to run it while it waits for the signal.
  while (loaded.count() == 0 && std::chrono::steady_clock::now() < deadline) {
    present.queue.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(present.separator.isModelLoaded());
}

TEST(StemSeparatorTest, SwitchingClearsStemsAvailableAndPublishesRuns) {
  Fixture f(liveModel("Demucs.onnx"));
  // Short polls, so that the run starts soon after the input arrives.
  f.separator.core().setPollIntervals(std::chrono::milliseconds(2), std::chrono::milliseconds(2));
  QSignalSpy enabled(&f.separator, &StemSeparator::isEnabledChanged);
  f.separator.setEnabled(true);
  // Switching on twice is one change, hence the single signal.
  f.separator.setEnabled(true);
  EXPECT_EQ(enabled.count(), 1);
  std::vector<float> left, right;
  // One full window of song from its first frame, which is the input for the run awaited below.
  testing::songFrames(0, LiveSeparator::kWindowFrames, left, right);
  f.separator.buffers().appendInput(left.data(), right.data(), static_cast<std::uint32_t>(left.size()));
  ASSERT_TRUE(f.console.waitFor("[StemSeparator] inference: "));
  // The run's state is queued just after its timing line.
  for (int i = 0; i < 2000 && !f.separator.hasStemsAvailable(); ++i) {
    f.queue.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(f.separator.hasStemsAvailable());
  EXPECT_GT(f.separator.inferenceTimeMs(), 0.0);
  // The stems are gone as soon as the call returns: the queue is not run between the switch and
  // the check.
  f.separator.setEnabled(false);
  EXPECT_FALSE(f.separator.hasStemsAvailable());
}

}  // namespace
}  // namespace pelorin::stems
