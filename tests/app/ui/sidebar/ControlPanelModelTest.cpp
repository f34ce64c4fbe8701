// The control panel's engine actions: the equalizer switch, the reset, the
// preset menu and its label, device names and the settings page.
#include "ControlPanelModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "FakePanelEngine.h"

namespace pelorin::ui::sidebar {
namespace {

using testing::FakePanelEngine;

// Only the first gain varies between presets, and it is the one firstGain() reads back; the 1 and
// 2 after it are the same in every preset.
audio::EqualizerPreset preset(const std::string& name, double firstGain) {
  return audio::makePreset(name, {firstGain, 1, 2});
}

// The model holds pointers to the engine and equalizer, and its callbacks capture the fixture. It
// is therefore declared last: built after everything it uses and destroyed before it.
class ControlPanelModelTest : public ::testing::Test {
 protected:
  FakePanelEngine engine;
  audio::Equalizer equalizer;
  // The first gains 0, 5 and -3 all differ, so one reading tells which preset was applied. The
  // markup in the third name must come back from the model unchanged.
  std::vector<audio::EqualizerPreset> presets{preset("Plano", 0), preset("Rock", 5), preset("<b>Jazz</b>", -3)};
  std::vector<QUrl> opened;
  int permissionRequests = 0;
  // The list callback returns a copy of `presets` as it is at that call, so a test can edit the
  // vector later. Only id 3 has a name.
  ControlPanelModel model{{&engine, &equalizer, [this] { return presets; },
                           [](quint32 id) { return id == 3 ? QStringLiteral("AirPods Pro") : QString(); },
                           [this] { ++permissionRequests; }, [this](const QUrl& url) { opened.push_back(url); }}};

  double firstGain() const { return equalizer.bands().front().gain; }
};

TEST_F(ControlPanelModelTest, SwitchInvertsTheEqualizerAndNotifiesEachTime) {
  QSignalSpy spy(&equalizer, &audio::Equalizer::isEnabledChanged);
  ASSERT_TRUE(equalizer.isEnabled());
  model.toggleEqualizer();
  EXPECT_FALSE(equalizer.isEnabled());
  model.toggleEqualizer();
  EXPECT_TRUE(equalizer.isEnabled());
  EXPECT_EQ(spy.count(), 2);
}

TEST_F(ControlPanelModelTest, ResetAppliesAFreshFlatPresetAndLeavesTheSwitch) {
  equalizer.setEnabled(false);
  engine.setCurrentPresetIndex(2);
  equalizer.setGain(0, 9);
  equalizer.setGlobalGain(4);
  // The setup's own move to index 2 was counted, so the counter is cleared to leave only what
  // reset() writes.
  engine.currentPresetIndexWrites = 0;
  model.reset();
  EXPECT_EQ(firstGain(), 0);
  EXPECT_EQ(equalizer.globalGain(), 0);
  EXPECT_FALSE(equalizer.isEnabled());
  EXPECT_EQ(engine.currentPresetIndex(), 0);
  EXPECT_EQ(engine.currentPresetIndexWrites, 1);
  // Again at index 0: the bands are replaced once more, the index not written.
  equalizer.setGain(0, 7);
  model.reset();
  EXPECT_EQ(firstGain(), 0);
  // The fake counts equal writes too, so a count still at 1 shows that the model compares the
  // index itself before calling the setter.
  EXPECT_EQ(engine.currentPresetIndexWrites, 1);
}

TEST_F(ControlPanelModelTest, ChoosingAPresetSetsTheIndexThenApplies) {
  QSignalSpy label(&model, &ControlPanelModel::presetLabelChanged);
  equalizer.setEnabled(false);
  model.choosePreset(1);
  EXPECT_EQ(engine.currentPresetIndex(), 1);
  EXPECT_EQ(firstGain(), 5);
  EXPECT_FALSE(equalizer.isEnabled());  // choosing does not switch it on
  EXPECT_EQ(model.presetLabel(), "Rock");
  EXPECT_EQ(label.count(), 1);
  // The same preset again: edits are dropped, the index is not rewritten.
  equalizer.setGain(0, -8);
  const int writes = engine.currentPresetIndexWrites;
  model.choosePreset(1);
  EXPECT_EQ(firstGain(), 5);
  EXPECT_EQ(engine.currentPresetIndexWrites, writes);
  // Outside the list nothing happens.
  model.choosePreset(3);
  // Valid indices here are 0 to 2: 3 is just past the end and -1 just below the start.
  model.choosePreset(-1);
  EXPECT_EQ(engine.currentPresetIndex(), 1);
}

TEST_F(ControlPanelModelTest, LabelFollowsTheIndexAndTheList) {
  EXPECT_EQ(model.presetNames(), (QStringList{"Plano", "Rock", "<b>Jazz</b>"}));
  EXPECT_EQ(model.presetLabel(), "Plano");
  QSignalSpy label(&model, &ControlPanelModel::presetLabelChanged);
  QSignalSpy names(&model, &ControlPanelModel::presetsChanged);
  engine.setCurrentPresetIndex(-1);
  EXPECT_EQ(model.presetLabel(), "Personalizado");
  engine.setCurrentPresetIndex(99);
  EXPECT_EQ(model.presetLabel(), "Personalizado");
  engine.setCurrentPresetIndex(2);
  EXPECT_EQ(model.presetLabel(), "<b>Jazz</b>");
  // One signal per index change, not per change of text: going from -1 to 99 keeps the same label
  // yet counts.
  EXPECT_EQ(label.count(), 3);
  presets.pop_back();
  // The vector can't announce its own change; this signal does. Index 2 is now past the two
  // remaining names, so the label turns custom without an index write.
  emit engine.presetsChanged();
  EXPECT_EQ(names.count(), 1);
  EXPECT_EQ(label.count(), 4);
  EXPECT_EQ(model.presetLabel(), "Personalizado");
}

TEST_F(ControlPanelModelTest, DevicesSettingsAndPermissionGoToTheServices) {
  EXPECT_EQ(model.deviceName(3), "AirPods Pro");
  EXPECT_EQ(model.deviceName(0), "");
  model.openSoundSettings();
  // Stops the test here if nothing was opened, since opened[0] below would read past an empty
  // vector.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(), "x-apple.systempreferences:com.apple.preference.sound");
  model.requestMicrophonePermission();
  EXPECT_EQ(permissionRequests, 1);
}

// With every service left empty, each action must return without using the missing engine,
// equalizer or callbacks.
TEST(ControlPanelModelWithoutServicesTest, DoesNothingAndShowsCustom) {
  ControlPanelModel model{{}};
  model.reset();
  model.choosePreset(0);
  model.toggleEqualizer();
  model.openSoundSettings();
  model.requestMicrophonePermission();
  EXPECT_EQ(model.presetLabel(), "Personalizado");
  EXPECT_EQ(model.deviceName(1), "");
  EXPECT_EQ(model.equalizer(), nullptr);
}

}  // namespace
}  // namespace pelorin::ui::sidebar
