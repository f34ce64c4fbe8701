// The desktop appearance on a private session bus with a stand-in portal:
// the first read, the change signal, no portal at all, and a rendered swatch
// that re-colours in place when the desktop switches to dark.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include "DesktopAppearance.h"
#include "FakeDesktopPortal.h"
#include "KitFonts.h"
#include "Palette.h"
#include "PrivateSessionBusMain.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)

namespace pelorin::ui {
namespace {

// Runs the event loop until `done` or two seconds have passed.
template <typename Done>
bool pumpUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

void pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class PortalFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(portal_.registerOnBus()); }
  void TearDown() override { portal_.unregister(); }

  testing::FakeDesktopPortal portal_;
};

TEST(DesktopAppearance, LightWithoutPortal) {
  DesktopAppearance appearance(QDBusConnection::sessionBus());
  pump(200);
  EXPECT_EQ(appearance.appearance(), Appearance::light);
}

TEST(DesktopAppearance, ColorSchemeValues) {
  EXPECT_EQ(DesktopAppearance::fromColorScheme(0u), Appearance::light);
  EXPECT_EQ(DesktopAppearance::fromColorScheme(1u), Appearance::dark);
  EXPECT_EQ(DesktopAppearance::fromColorScheme(2u), Appearance::light);
  EXPECT_EQ(DesktopAppearance::fromColorScheme(QVariant::fromValue(QDBusVariant(1u))), Appearance::dark);
  EXPECT_EQ(DesktopAppearance::fromColorScheme(QStringLiteral("dark")), Appearance::light);
}

TEST_F(PortalFixture, ReadsTheSettingThenFollowsItsChanges) {
  portal_.scheme = 1;
  DesktopAppearance appearance(QDBusConnection::sessionBus());
  ASSERT_TRUE(pumpUntil([&] { return appearance.appearance() == Appearance::dark; }));

  int changes = 0;
  QObject::connect(&appearance, &DesktopAppearance::appearanceChanged, [&] { ++changes; });
  portal_.change("org.freedesktop.appearance", 2);
  ASSERT_TRUE(pumpUntil([&] { return appearance.appearance() == Appearance::light; }));
  portal_.change("org.example.other", 1);  // another namespace: ignored
  portal_.change("org.freedesktop.appearance", 1);
  ASSERT_TRUE(pumpUntil([&] { return appearance.appearance() == Appearance::dark; }));
  EXPECT_EQ(changes, 2);
}

// A swatch drawn in Palette.paper changes from the light to the dark paper
// when the desktop's setting changes, in the same view, without reloading.
TEST_F(PortalFixture, RenderedSwatchRecoloursInPlace) {
  portal_.scheme = 0;
  Palette& palette = Palette::instance();
  ASSERT_EQ(palette.appearanceOverride(), Palette::Override::FollowDesktop);
  QQuickView view;
  view.engine()->addImportPath("qrc:/");
  view.setSource(QUrl("data:text/plain,import Pelorin.Kit%0Aimport QtQuick%0ARectangle { width: 40; height: 40; "
                      "color: Palette.paper }"));
  ASSERT_EQ(view.status(), QQuickView::Ready);
  view.show();
  pump(200);
  const QColor light = paletteColor(PaletteName::paper, Appearance::light);
  const QColor dark = paletteColor(PaletteName::paper, Appearance::dark);
  EXPECT_EQ(view.grabWindow().pixelColor(20, 20).rgb(), light.rgb());

  portal_.change("org.freedesktop.appearance", 1);
  ASSERT_TRUE(pumpUntil([&] { return palette.dark(); }));
  EXPECT_EQ(view.grabWindow().pixelColor(20, 20).rgb(), dark.rgb());

  portal_.change("org.freedesktop.appearance", 0);
  ASSERT_TRUE(pumpUntil([&] { return !palette.dark(); }));
  EXPECT_EQ(view.grabWindow().pixelColor(20, 20).rgb(), light.rgb());
}

}  // namespace
}  // namespace pelorin::ui

int main(int argc, char** argv) {
  return pelorin::testing::runOnPrivateSessionBus<QGuiApplication>(argc, argv);
}

