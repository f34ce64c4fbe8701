// The main view's sidebar and mix strip as the program fills them: the
// control panel over the real engine and the mix strip over the engine's
// monitor.
#include "SidebarHost.h"

#include <QApplication>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "ControlSettings.h"
#include "FitCheck.h"
#include "MainViewHost.h"
#include "MainViewSettings.h"
#include "PopoverWindow.h"
#include "support/QtTestMain.h"
#include "support/ShellFixture.h"

namespace pelorin::shell {
namespace {

class SidebarHostTest : public testing::ShellFixture {
 protected:
  QQuickItem* find(QObject* root, const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }
};

TEST_F(SidebarHostTest, ThePopoverShowsTheControlPanelAndTheMixStripOverTheEngine) {
  auto& c = makeStatusBar();
  c.togglePopover();
  QQuickItem* root = c.popover().rootObject();
  ASSERT_NE(root, nullptr);
  QQuickItem* panel = find(root, "controlPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->width(), 260);
  ASSERT_NE(find(root, "mixStripRow"), nullptr);

  // The volume readout follows the engine; the mute button writes it.
  engine->setVolume(1.2);
  QQuickItem* percent = find(panel, "percentText");
  ASSERT_NE(percent, nullptr);
  EXPECT_EQ(percent->property("text").toString(), "120");
  QQuickItem* mute = find(panel, "muteButton");
  ASSERT_NE(mute, nullptr);
  QMetaObject::invokeMethod(mute, "clicked");
  EXPECT_TRUE(engine->isMuted());

  // The output menu is labelled with the selected device's name.
  QQuickItem* output = find(panel, "outputMenu");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->property("text").toString(), engine->deviceName(engine->selectedOutputDeviceID()));
  EXPECT_FALSE(output->property("text").toString().isEmpty());

  // The presets are the engine's: choosing one applies it.
  QQuickItem* preset = find(panel, "presetMenu");
  ASSERT_NE(preset, nullptr);
  QMetaObject::invokeMethod(preset, "chosen", Q_ARG(int, 1));
  EXPECT_EQ(engine->currentPresetIndex(), 1);
  EXPECT_EQ(preset->property("text").toString(), QString::fromStdString(engine->presets()[1].name));

  // Without the program's control settings the eleventh place holds the
  // control server's frame only.
  QQuickItem* api = find(panel, "apiModule");
  ASSERT_NE(api, nullptr);
  EXPECT_NE(find(api, "placeholder"), nullptr);
}

TEST_F(SidebarHostTest, WithTheProgramsSettingsTheEleventhModuleIsTheControlServersOwn) {
  MemoryControlSettings settings;
  settings.token = QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123");
  settings.enabled = true;
  MainViewHost::setControlSettings(&settings);
  auto& c = makeStatusBar();
  c.togglePopover();
  QQuickItem* root = c.popover().rootObject();
  ASSERT_NE(root, nullptr);
  QQuickItem* api = find(root, "apiModule");
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(find(api, "placeholder"), nullptr);
  QQuickItem* toggle = find(api, "toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->property("checked").toBool()) << "the switch reads the program's setting";
  MainViewHost::setControlSettings(nullptr);
}

// At every step of the zoom keys the popover's sidebar keeps every text whole
// and every control inside its column: rows wrap, captions shrink.
TEST_F(SidebarHostTest, ThePopoversSidebarFitsAtEveryZoom) {
  auto& c = makeStatusBar();
  c.togglePopover();
  QQuickItem* root = c.popover().rootObject();
  ASSERT_NE(root, nullptr);
  auto* settings = root->property("settings").value<ui::MainViewSettings*>();
  ASSERT_NE(settings, nullptr);
  for (int step = 8; step <= 16; ++step) {
    settings->setUiScale(step / 10.0);
    // Layouts settle over a few passes; a grab runs each one.
    for (int pass = 0; pass < 4; ++pass) {
      QCoreApplication::processEvents();
      (void)c.popover().grabWindow();
    }
    for (const auto& problem : ui::gallery::fitProblems(c.popover()))
      ADD_FAILURE() << "zoom " << step / 10.0 << ": " << problem.what.toStdString() << ": "
                    << problem.item.toStdString();
  }
  settings->setUiScale(1.0);
}

}  // namespace
}  // namespace pelorin::shell

PELORIN_QT_TEST_MAIN(QApplication)
