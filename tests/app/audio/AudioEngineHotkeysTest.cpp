// The shortcut actions as the engine carries them out, delivered the way the
// shortcut manager delivers them: through its onAction callback.
#include <QSignalSpy>

#include "AudioEngine.h"
#include "support/EngineFixture.h"

namespace pelorin::audio {
namespace {

// Presses shortcuts against a running engine on the simulated system and checks the results at
// both ends: the engine's own state and the virtual device's volume and mute. A test brings the
// engine up, puts it into a known state, presses, and compares at once, so an action has to finish
// inside the callback. Signal spies are created after the setup calls, which keeps their counts to
// what the presses cause. The device is read through the system, not through the engine, so a
// value that never left the engine is noticed.
class AudioEngineHotkeysTest : public testing::EngineFixture {
 protected:
  // EXPECT rather than ASSERT, because a fatal assertion compiles only in a function returning
  // void; if the engine is not running, the failure is recorded and the test goes on.
  AudioEngine& engineUp() {
    AudioEngine& e = makeEngine();
    EXPECT_TRUE(e.isRunning());
    return e;
  }
  void press(AudioEngine& e, HotkeyAction action) { e.hotkeyManager().onAction(action); }

  sim::PropertyAddress deviceVolume{sim::selector::kVolumeScalar, sim::scope::kOutput, 0};
  sim::PropertyAddress deviceMute{sim::selector::kMute, sim::scope::kOutput, 0};
  float readDeviceVolume() { return *sim::getProperty<float>(*system, virtualDevice(), deviceVolume); }
  std::uint32_t readDeviceMute() { return *sim::getProperty<std::uint32_t>(*system, virtualDevice(), deviceMute); }
};

TEST_F(AudioEngineHotkeysTest, VolumeStepsUnmuteStayWithinZeroAndTheLimitAndReachTheDevice) {
  const struct {
    const char* name;
    double volume, maxVolume;
    bool muted;
    HotkeyAction action;
    double expected;
  } cases[] = {
      {"up to the limit", 0.98, 1.0, false, HotkeyAction::volumeUp, 1.0},
      {"up at the limit still unmutes", 1.0, 1.0, true, HotkeyAction::volumeUp, 1.0},
      {"up from above a lowered limit", 1.2, 0.8, false, HotkeyAction::volumeUp, 0.8},
      {"up one step", 0.5, 1.5, false, HotkeyAction::volumeUp, 0.55},
      {"down one step and unmuted", 0.5, 1.0, true, HotkeyAction::volumeDown, 0.45},
      {"down to zero", 0.03, 1.0, false, HotkeyAction::volumeDown, 0.0},
      {"down at zero", 0.0, 1.0, false, HotkeyAction::volumeDown, 0.0},
  };
  AudioEngine& e = engineUp();
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    e.setMaxVolume(tc.maxVolume);
    e.setVolume(tc.volume);
    e.setMuted(tc.muted);
    // The device drifted from the engine: the action writes both values again,
    // also those that did not change in the engine.
    sim::setProperty(*system, virtualDevice(), deviceVolume, 0.123f);
    // In the row "down at zero" the engine's volume stays 0.0 and its mute stays off, so the zeros
    // read back below can come only from a write made by the press.
    sim::setProperty(*system, virtualDevice(), deviceMute, std::uint32_t{1});
    press(e, tc.action);
    EXPECT_NEAR(e.volume(), tc.expected, 1e-12);
    EXPECT_FALSE(e.isMuted());
    EXPECT_FALSE(e.mirrors().audioMuted.load());
    // The atomic mirrors have to follow in the same press as the engine's own values.
    EXPECT_NEAR(e.mirrors().audioVolume.load(), tc.expected, 1e-12);
    EXPECT_FLOAT_EQ(readDeviceVolume(), static_cast<float>(std::min(tc.expected, 1.0)));
    EXPECT_EQ(readDeviceMute(), 0u);
  }
}

TEST_F(AudioEngineHotkeysTest, MutePressedTwiceRestoresTheVolumeBeforeTheFirstPress) {
  AudioEngine& e = engineUp();
  e.setVolume(0.6);
  // Drops the lines logged during start-up, since the log is compared whole at the end.
  logs->clear();
  press(e, HotkeyAction::toggleMute);
  EXPECT_TRUE(e.isMuted());
  EXPECT_EQ(readDeviceMute(), 1u);
  // Muting leaves the engine's volume at 0.6; the mute flag alone changes.
  EXPECT_EQ(e.volume(), 0.6);
  e.setVolume(0.2);  // changed while muted
  press(e, HotkeyAction::toggleMute);
  EXPECT_FALSE(e.isMuted());
  // The volume saved at the first press wins over the 0.2 set in between.
  EXPECT_EQ(e.volume(), 0.6);
  EXPECT_EQ(readDeviceMute(), 0u);
  EXPECT_FLOAT_EQ(readDeviceVolume(), 0.6f);
  EXPECT_EQ(engineLog(), (std::vector<std::string>{"Hotkey mute: saved volume 0.600000",
                                                   "Hotkey unmute: restored volume to 0.600000"}));
}

// The new index is the old one plus or minus 1, modulo 30, with a result that is never negative:
// 100 gives 101 - 90 = 11, and -1 gives -2 + 30 = 28. A bare % would leave -2 there, so indices
// outside the list need the extra care.
TEST_F(AudioEngineHotkeysTest, PresetStepsWrapAroundTheThirtyPresetsAndApplyThePreset) {
  const struct {
    int from;
    HotkeyAction action;
    int to;
  } cases[] = {
      {29, HotkeyAction::nextPreset, 0},      {0, HotkeyAction::previousPreset, 29},
      {5, HotkeyAction::nextPreset, 6},       {5, HotkeyAction::previousPreset, 4},
      {100, HotkeyAction::nextPreset, 11},    {-1, HotkeyAction::previousPreset, 28},
      {-61, HotkeyAction::nextPreset, 0},
  };
  AudioEngine& e = engineUp();
  ASSERT_EQ(e.presets().size(), 30u);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.from);
    e.setCurrentPresetIndex(tc.from);
    // Overwrites the gain after the index is set, so the comparison with the preset's gain shows
    // that the press applied it.
    e.equalizer().setGlobalGain(-42.0);
    QSignalSpy indexSpy(&e, &AudioEngine::currentPresetIndexChanged);
    press(e, tc.action);
    EXPECT_EQ(e.currentPresetIndex(), tc.to);
    EXPECT_EQ(indexSpy.count(), 1);
    const EqualizerPreset& preset = e.presets()[static_cast<std::size_t>(tc.to)];
    EXPECT_EQ(e.equalizer().bands(), preset.bands);
    EXPECT_EQ(e.equalizer().globalGain(), preset.globalGain);
  }
}

TEST_F(AudioEngineHotkeysTest, OnePresetIsAppliedAgainAndNoPresetsDoNothing) {
  AudioEngine& e = engineUp();
  // A copy, because setPresets replaces the list it is taken from.
  const EqualizerPreset only = e.presets().at(3);
  e.setPresets({only});
  e.setCurrentPresetIndex(0);
  e.equalizer().setGlobalGain(-42.0);
  QSignalSpy indexSpy(&e, &AudioEngine::currentPresetIndexChanged);
  QSignalSpy bandsSpy(&e.equalizer(), &Equalizer::bandsChanged);
  press(e, HotkeyAction::nextPreset);
  EXPECT_EQ(e.currentPresetIndex(), 0);
  // (0 + 1) modulo 1 is 0 again: the index does not change and sends no signal, yet the bands are
  // applied once more.
  EXPECT_EQ(indexSpy.count(), 0);
  EXPECT_EQ(bandsSpy.count(), 1);
  EXPECT_EQ(e.equalizer().globalGain(), only.globalGain);

  // With an empty list the modulo would divide by zero, so both actions have to return before it;
  // index, bands and gain stay as they were.
  e.setPresets({});
  e.equalizer().setGlobalGain(-42.0);
  press(e, HotkeyAction::previousPreset);
  press(e, HotkeyAction::nextPreset);
  EXPECT_EQ(e.currentPresetIndex(), 0);
  EXPECT_EQ(bandsSpy.count(), 1);
  EXPECT_EQ(e.equalizer().globalGain(), -42.0);
}

TEST_F(AudioEngineHotkeysTest, TogglesNotifyOnEveryPress) {
  AudioEngine& e = engineUp();
  QSignalSpy eqSpy(&e.equalizer(), &Equalizer::isEnabledChanged);
  // Read instead of assumed, so the test holds whichever way the equalizer starts; spatial audio,
  // by contrast, is expected to start switched off.
  const bool eqBefore = e.equalizer().isEnabled();
  press(e, HotkeyAction::toggleEQ);
  EXPECT_NE(e.equalizer().isEnabled(), eqBefore);
  press(e, HotkeyAction::toggleEQ);
  EXPECT_EQ(e.equalizer().isEnabled(), eqBefore);
  EXPECT_EQ(eqSpy.count(), 2);

  SpatialAudioEngine& spatial = e.spatialAudio();
  int applied = 0;
  spatial.setOnParametersChanged([&] { ++applied; });
  QSignalSpy spatialSpy(&spatial, &SpatialAudioEngine::isEnabledChanged);
  press(e, HotkeyAction::toggleSpatialAudio);
  EXPECT_TRUE(spatial.isEnabled());
  EXPECT_EQ(spatialSpy.count(), 1);
  EXPECT_EQ(applied, 2);  // by the switch, then by the bypass the action applies
  press(e, HotkeyAction::toggleSpatialAudio);
  EXPECT_FALSE(spatial.isEnabled());
  EXPECT_EQ(spatialSpy.count(), 2);
}

TEST_F(AudioEngineHotkeysTest, RecordingStartsThroughTheSavePanelAndStopsOnTheNextPress) {
  AudioEngine& e = engineUp();
  AudioRecorder& recorder = e.recorder();
  int panels = 0;
  std::optional<QUrl> answer;
  // Captures the answer by reference: empty stands for a cancelled panel, and assigning it later
  // changes what the next panel returns.
  recorder.runSavePanel = [&](const recording::SavePanelOptions&) -> std::optional<QUrl> {
    ++panels;
    return answer;
  };
  std::vector<QUrl> stopped;
  recorder.onRecordingStopped = [&](const QUrl& file, double) { stopped.push_back(file); };

  press(e, HotkeyAction::toggleRecording);  // the panel is cancelled
  EXPECT_EQ(panels, 1);
  EXPECT_FALSE(recorder.isRecording());

  const QUrl take = QUrl::fromLocalFile(QString::fromStdString(::testing::TempDir()) + "/take.m4a");
  answer = take;
  press(e, HotkeyAction::toggleRecording);
  EXPECT_EQ(panels, 2);
  EXPECT_TRUE(recorder.isRecording());
  press(e, HotkeyAction::toggleRecording);
  // Still 2: stopping asks for no file.
  EXPECT_EQ(panels, 2);
  EXPECT_FALSE(recorder.isRecording());
  // Exactly one entry, so the cancelled first press reported no stop and the take kept the chosen
  // URL.
  EXPECT_EQ(stopped, std::vector<QUrl>{take});
}

}  // namespace
}  // namespace pelorin::audio
