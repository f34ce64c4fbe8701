// The program's windows on a desktop that switches between light and dark:
// with the desktop portal on a private session bus, the popover and the
// floating window are drawn light, turn dark as soon as the portal signals
// the change, and light again, without being reopened.
#include <QApplication>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeDesktopPortal.h"
#include "FloatingWindowController.h"
#include "Palette.h"
#include "PaletteColors.h"
#include "PopoverWindow.h"
#include "platform/support/PrivateSessionBusMain.h"
#include "support/ShellFixture.h"

namespace pelorin::shell {
namespace {

testing::FakeDesktopPortal* portal = nullptr;

// The mean lightness of every eighth pixel of every eighth line, 0 … 1.
double meanLightness(const QImage& image) {
  double sum = 0;
  int count = 0;
  for (int y = 0; y < image.height(); y += 8)
    for (int x = 0; x < image.width(); x += 8, ++count) sum += image.pixelColor(x, y).lightnessF();
  return count ? sum / count : 0;
}

QRgb paper(ui::Appearance appearance) { return ui::paletteColor(ui::PaletteName::paper, appearance).rgb(); }

class AppearanceFollowsDesktopTest : public testing::ShellFixture {
 protected:
  void TearDown() override {
    portal->change("org.freedesktop.appearance", 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return !ui::Palette::instance().dark(); }, 5000));
    testing::ShellFixture::TearDown();
  }
  // Waits until the palette has taken the desktop's appearance.
  static bool paletteIs(bool dark) {
    return QTest::qWaitFor([dark] { return ui::Palette::instance().dark() == dark; }, 5000);
  }
};

TEST_F(AppearanceFollowsDesktopTest, TheOpenWindowsRecolourWhenTheDesktopSwitches) {
  auto& c = makeStatusBar();
  c.togglePopover();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.popover()));
  ASSERT_TRUE(paletteIs(false));
  // Inside the mix strip's margin, right of the popover's 260-point sidebar.
  const QPoint paperSpot(260 + 1 + 4, 4);
  QImage light = c.popover().grabWindow();
  EXPECT_EQ(light.pixelColor(paperSpot).rgb(), paper(ui::Appearance::light));
  EXPECT_GT(meanLightness(light), 0.6);

  portal->change("org.freedesktop.appearance", 1);
  ASSERT_TRUE(paletteIs(true));
  QImage dark = c.popover().grabWindow();
  EXPECT_EQ(dark.pixelColor(paperSpot).rgb(), paper(ui::Appearance::dark));
  EXPECT_LT(meanLightness(dark), 0.35);

  // Another namespace's setting changes nothing.
  portal->change("org.gnome.desktop.interface", 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ui::Palette::instance().dark());

  c.showFloatingWindow();
  ASSERT_NE(c.floatingWindowController(), nullptr);
  QQuickView* floating = c.floatingWindowController()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
  const QPoint floatingPaper(280 + 8 + 4, 4);
  EXPECT_EQ(floating->grabWindow().pixelColor(floatingPaper).rgb(), paper(ui::Appearance::dark));

  portal->change("org.freedesktop.appearance", 2);  // prefers light
  ASSERT_TRUE(paletteIs(false));
  const QImage again = floating->grabWindow();
  EXPECT_EQ(again.pixelColor(floatingPaper).rgb(), paper(ui::Appearance::light));
  EXPECT_GT(meanLightness(again), 0.6);
}

}  // namespace
}  // namespace pelorin::shell

int main(int argc, char** argv) {
  return pelorin::testing::runOnPrivateSessionBus<QApplication>(
      argc, argv,
      [] {
        pelorin::shell::portal = new pelorin::testing::FakeDesktopPortal;
        return pelorin::shell::portal->registerOnBus();
      },
      /*onDemand=*/false);
}
