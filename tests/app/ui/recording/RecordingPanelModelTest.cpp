// The recording panel's model with real recorders: the header badge's rule,
// the guarded start and stop, the controls panel's show and hide around a
// screen take, the source menu and its labels, the format picker.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "RecordingPanelModel.h"
#include "RecordingViewsSupport.h"
#include "ScreenSourceLabels.h"

namespace pelorin::ui::recording {
namespace {

using pelorin::recording::RecordingFormat;
using pelorin::recording::test::waitUntil;
using views_test::CountingPanel;
using views_test::Recorders;

constexpr std::int64_t kSecond = 1'000'000'000;

// The recorders are declared before the model, so they outlive the model that refers to them.
struct RecordingPanelModelTest : ::testing::Test {
  Recorders r;
  RecordingPanelModel model;
  int panelShows = 0, panelHides = 0, settingsOpened = 0;
  // Host time in nanoseconds for the screen recorder. It moves only when a test adds to it, so
  // screen durations do not depend on how fast the machine runs.
  std::int64_t screenClock = 0;

  void SetUp() override {
    r.screen.setHostClock([this] { return screenClock; });
    // The counts live in the fixture because the model drops its panel at the stop, and the tests
    // read them after that.
    model.setControlsPanelFactory([this](pelorin::recording::ScreenRecorder&) -> std::unique_ptr<ControlsPanel> {
      return std::make_unique<CountingPanel>(&panelShows, &panelHides);
    });
    model.setOpenPrivacySettings([this] { ++settingsOpened; });
    model.setRecorderObject(&r.audio);
    model.setScreenRecorderObject(&r.screen);
  }
  // The start finishes later, so this waits until the model is no longer busy. That does not mean
  // a take is running: callers check isRecording() themselves. A failed ASSERT here returns from
  // the helper only, and the test goes on.
  void startScreen() {
    model.startScreenRecording();
    ASSERT_TRUE(waitUntil([&] { return !model.busy(); }));
  }
  // Also waits, so a following start is not ignored because the stop is still under way.
  void stopScreen() {
    model.stopScreenRecording();
    ASSERT_TRUE(waitUntil([&] { return !model.busy(); }));
  }
};

// Which recorder the header badge shows, and whether its dot is dimmed.
TEST_F(RecordingPanelModelTest, BadgeFollowsTheAudioRecorderFirst) {
  // The first four flags arrange the recorders and the last three fields are what the badge must
  // show. When both record, text and dimming come from the audio take alone: with audio running
  // and the screen paused, the badge is "00:02.0" and not dimmed.
  struct Case {
    bool audio, audioPaused, screen, screenPaused;
    bool visible;
    const char* text;
    bool paused;
  };
  // The screen take runs 75.3 s, the audio take 2 s: the text tells them apart.
  const Case cases[] = {
      {false, false, false, false, false, "", false},
      {true, false, false, false, true, "00:02.0", false},
      {true, true, false, false, true, "00:02.0", true},
      {false, false, true, false, true, "01:15.3", false},
      {false, false, true, true, true, "01:15.3", true},
      {true, false, true, true, true, "00:02.0", false},
      {true, true, true, false, true, "00:02.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.audio << c.audioPaused << c.screen << c.screenPaused);
    if (c.audio) {
      model.startAudioRecording();
      // Audio time comes from the manual queue, so the real wait in startScreen() below does not
      // add to it and the text stays "00:02.0".
      r.queue.advance(std::chrono::seconds(2));
      if (c.audioPaused) model.toggleAudioPause();
    }
    if (c.screen) {
      startScreen();
      // 75.36 s must show as "01:15.3": tenths are cut, and rounding would give "01:15.4". The
      // clock is never set back between cases, so each take has to measure from its own start. The
      // tick comes after the step so that the recorder sees the new time.
      screenClock += 75'360'000'000;
      r.screen.tick();
      if (c.screenPaused) model.toggleScreenPause();
    }
    EXPECT_EQ(model.badgeVisible(), c.visible);
    // A paused take still counts as recording, so this matches the badge's visibility in every
    // case.
    EXPECT_EQ(model.anyRecording(), c.visible);
    EXPECT_EQ(model.badgeText(), QString::fromLatin1(c.text));
    EXPECT_EQ(model.badgePaused(), c.paused);
    // The cases share the same recorders, so both takes end here, or the next case would begin
    // with one still running.
    if (c.audio) model.stopAudioRecording();
    if (c.screen) stopScreen();
    EXPECT_FALSE(model.anyRecording());
  }
}

TEST_F(RecordingPanelModelTest, ASecondPressDuringAStartOrStopDoesNothing) {
  // The save panel's own event loop lets presses through to the model.
  r.duringAudioPanel = [this] {
    model.startAudioRecording();
    model.stopAudioRecording();
  };
  // The hook runs inside this call, while the save panel is open. A nested start that got through
  // would raise the panel count to 2. The hook is cleared before it runs, so even then it could
  // not call itself again.
  model.startAudioRecording();
  EXPECT_EQ(r.audioPanels, 1);
  EXPECT_TRUE(r.audio.isRecording());
  model.stopAudioRecording();
  EXPECT_FALSE(r.audio.isRecording());

  // Processing events here gives any start that was queued a chance to run while the panel is
  // still open, which is when it could do harm.
  r.duringScreenPanel = [this] {
    model.startScreenRecording();
    model.stopScreenRecording();
    QCoreApplication::processEvents();
  };
  model.startScreenRecording();
  model.startScreenRecording();  // queued behind the first: also nothing
  // A third press, used for its wait as well. One panel, one writer and one shown controls panel
  // together prove that a single take began.
  startScreen();
  EXPECT_EQ(r.screenPanels, 1);
  ASSERT_TRUE(r.screen.isRecording());
  EXPECT_EQ(r.writers.size(), 1u);
  EXPECT_EQ(panelShows, 1);

  // The second stop and the start arrive while the first stop is still under way. Had that start
  // been kept for later, the recorder would be recording again or the save panel count would be 2.
  model.stopScreenRecording();
  model.stopScreenRecording();
  model.startScreenRecording();
  ASSERT_TRUE(waitUntil([&] { return !model.busy(); }));
  EXPECT_FALSE(r.screen.isRecording());
  EXPECT_EQ(r.screenPanels, 1);
}

TEST_F(RecordingPanelModelTest, ControlsPanelComesWithASuccessfulStartAndGoesWithTheStop) {
  startScreen();
  ASSERT_TRUE(r.screen.isRecording());
  ASSERT_NE(model.controlsPanel(), nullptr);
  EXPECT_TRUE(model.controlsPanel()->isShown());
  EXPECT_EQ(panelShows, 1);
  stopScreen();
  EXPECT_EQ(model.controlsPanel(), nullptr);
  // CountingPanel counts in hide() and not when destroyed, so this proves the model hid the panel
  // before letting it go.
  EXPECT_EQ(panelHides, 1);
  EXPECT_FALSE(r.screen.isRecording());
}

TEST_F(RecordingPanelModelTest, NoControlsPanelStaysAfterAStartThatDidNotRun) {
  // `arrange` spoils one condition of an otherwise working start. A cancelled panel is the user's
  // choice and leaves no message, while a full disk or a failed writer must leave one.
  struct Case {
    const char* name;
    std::function<void(Recorders&)> arrange;
    bool expectMessage;
  };
  const Case cases[] = {
      {"cancelled save panel", [](Recorders& rs) { rs.screenAnswer.reset(); }, false},
      {"no free space",
       [](Recorders& rs) {
         rs.screen.setFreeSpaceProbe([](const std::filesystem::path&) { return std::optional<std::uint64_t>(0); });
       },
       true},
      {"writer fails",
       [](Recorders& rs) {
         // An empty pointer from the factory stands for a writer that could not be made.
         rs.screen.setWriterFactory([] { return std::shared_ptr<pelorin::recording::ScreenTakeWriter>(); });
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New recorders and a new model for each case, since `arrange` changes the recorder for good
    // and would otherwise spoil the next one.
    Recorders fresh;
    RecordingPanelModel m;
    int shows = 0, hides = 0;
    m.setControlsPanelFactory([&](pelorin::recording::ScreenRecorder&) -> std::unique_ptr<ControlsPanel> {
      return std::make_unique<CountingPanel>(&shows, &hides);
    });
    m.setScreenRecorderObject(&fresh.screen);
    // Replaces the working defaults set by the constructor of Recorders, so it has to come before
    // the start.
    c.arrange(fresh);
    m.startScreenRecording();
    ASSERT_TRUE(waitUntil([&] { return !m.busy(); }));
    EXPECT_FALSE(fresh.screen.isRecording());
    EXPECT_EQ(m.controlsPanel(), nullptr);
    // Equal counts also pass at 0 and 0, so a start that fails before any panel is shown is
    // accepted.
    EXPECT_EQ(shows, hides);  // a panel prepared for the display take went again
    EXPECT_EQ(!fresh.screen.errorMessageText().isEmpty(), c.expectMessage);
  }
}

TEST_F(RecordingPanelModelTest, FormatPickerWritesTheRecorder) {
  QSignalSpy changed(&model, &RecordingPanelModel::audioFormatChanged);
  EXPECT_EQ(model.audioFormat(), "M4A");
  model.setAudioFormat("WAV");
  EXPECT_EQ(r.audio.selectedFormat(), RecordingFormat::wav);
  EXPECT_EQ(model.audioFormat(), "WAV");
  EXPECT_EQ(changed.count(), 1);
  model.setAudioFormat("AIFF");
  EXPECT_EQ(r.audio.selectedFormat(), RecordingFormat::aiff);
  // A label that matches no format leaves the last choice, AIFF, in place and does not fall back
  // to the M4A default.
  model.setAudioFormat("MP3");  // not offered: nothing changes
  EXPECT_EQ(r.audio.selectedFormat(), RecordingFormat::aiff);
  QStringList labels;
  for (const QVariant& option : RecordingPanelModel::formatOptions()) labels << option.toMap()["label"].toString();
  // The order is checked too, as it is the order in which the picker gets its options.
  EXPECT_EQ(labels, (QStringList{"WAV", "M4A", "AIFF"}));
}

TEST_F(RecordingPanelModelTest, PauseAndSettingsActionsReachTheRecorders) {
  model.startAudioRecording();
  model.toggleAudioPause();
  EXPECT_TRUE(r.audio.isPaused());
  model.toggleAudioPause();
  EXPECT_FALSE(r.audio.isPaused());
  model.stopAudioRecording();

  startScreen();
  model.toggleScreenPause();
  EXPECT_TRUE(r.screen.isPaused());
  model.toggleScreenPause();
  EXPECT_FALSE(r.screen.isPaused());
  stopScreen();

  // Reaches the callback set in SetUp(), so no real settings window opens.
  model.openScreenRecordingSettings();
  EXPECT_EQ(settingsOpened, 1);
}

// Without `app` the window has no owning application at all, which differs from one whose name is
// empty. The label tests need both.
capture::Window window(std::uint32_t id, std::optional<std::string> title, std::optional<std::string> app) {
  capture::Window w;
  w.windowID = id;
  w.title = std::move(title);
  if (app) w.owningApplication = capture::RunningApplication{*app, "", 0};
  return w;
}

TEST(ScreenSourceLabelsTest, NamesSources) {
  using pelorin::recording::ScreenRecordingSource;
  // The number in a display's label is its displayID, not its place in the list. An absent or
  // empty application name gives the title alone, but an absent title keeps the separator, as in
  // "Editor - ". With neither, the label is empty.
  struct Case {
    std::optional<ScreenRecordingSource> source;
    const char* label;
  };
  capture::Display display;
  display.displayID = 731;
  const Case cases[] = {
      {std::nullopt, "Seleccionar fuente"},
      {ScreenRecordingSource::display(display), "Pantalla 731"},
      {ScreenRecordingSource::window(window(5, "Notas", "Editor")), "Editor - Notas"},
      {ScreenRecordingSource::window(window(6, "Notas", "")), "Notas"},
      {ScreenRecordingSource::window(window(7, "Notas", std::nullopt)), "Notas"},
      {ScreenRecordingSource::window(window(8, std::nullopt, "Editor")), "Editor - "},
      {ScreenRecordingSource::window(window(9, std::nullopt, std::nullopt)), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sourceLabel(c.source), QString::fromUtf8(c.label));
}

TEST(ScreenSourceLabelsTest, MenuListsDisplaysThenADividerAndWindows) {
  capture::Display a, b;
  a.displayID = 1;
  b.displayID = 2;
  // Without windows there is no divider, so the menu has exactly one item per display.
  auto onlyDisplays = sourceMenu({a, b}, {});
  ASSERT_EQ(onlyDisplays.size(), 2u);
  EXPECT_EQ(onlyDisplays[0].title, "Pantalla 1");
  EXPECT_EQ(onlyDisplays[1].title, "Pantalla 2");
  EXPECT_FALSE(onlyDisplays[1].divider);

  // One display, one divider and two windows make four items. The divider takes an index of its
  // own but has no source, so code that walks the menu must check `source` before using it.
  auto both = sourceMenu({a}, {window(40, "Mezcla", "Pelorin"), window(41, "", "")});
  ASSERT_EQ(both.size(), 4u);
  EXPECT_TRUE(both[1].divider);
  EXPECT_FALSE(both[1].source.has_value());
  EXPECT_EQ(both[2].title, "Pelorin - Mezcla");
  // A window with no name is still listed, and its source keeps the id by which it can be chosen.
  EXPECT_EQ(both[3].title, "");
  EXPECT_EQ(both[3].source->id(), 41u);
}

TEST_F(RecordingPanelModelTest, ChoosingASourceSelectsItAndTakesAPreview) {
  // The same fetch with which Recorders picks its first source, so this display is the one already
  // selected. at(0) throws if there is no display.
  capture::Display display = capture::fetchShareableContent(false, true).displays.at(0);
  // The source was selected while the fixture was built, before this spy existed, so its count
  // starts at 0.
  QSignalSpy selected(&r.screen, &pelorin::recording::ScreenRecorder::selectedSourceChanged);
  QSignalSpy preview(&model, &RecordingPanelModel::previewChanged);
  model.appear();  // lists the sources, then takes the first preview
  // The preview arrives later through a signal, so the test waits for the count to grow. The
  // second wait asks for 2 to tell the new preview from this one.
  ASSERT_TRUE(waitUntil([&] { return preview.count() >= 1; }));
  EXPECT_TRUE(model.hasPreview());
  ASSERT_GE(model.sourceItems().size(), 1);
  EXPECT_EQ(model.sourceItems()[0].toMap()["title"].toString(), "Pantalla " + QString::number(display.displayID));
  EXPECT_EQ(model.sourceLabel(), "Pantalla " + QString::number(display.displayID));

  model.selectSource(0);  // the one already selected: a new preview, no change notice
  ASSERT_TRUE(waitUntil([&] { return preview.count() >= 2; }));
  EXPECT_EQ(selected.count(), 0);
  // Indexes outside the menu are ignored: the selection stays and no change is announced.
  model.selectSource(-1);
  model.selectSource(99);
  EXPECT_EQ(selected.count(), 0);
}

}  // namespace
}  // namespace pelorin::ui::recording
