// The desktop appearance on a private session bus with a stand-in portal:
// the first read, the change signal, no portal at all, and a rendered swatch
// that re-colours in place when the desktop switches to dark.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include "DesktopAppearance.h"
#include "KitFonts.h"
#include "Palette.h"
#include "PrivateSessionBusMain.h"
#include "FakeDesktopPortal.h"
#include "SpinEventLoop.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)

namespace pelorin::ui {
namespace {

using pelorin::test::spinUntil;

// Waits until everything the session bus delivered before now has reached
// its receivers: a Read sent now is answered (by the portal, or by the bus
// when there is none) after every earlier message on this connection, and
// its answer is handed on after theirs.
void settle() {
  auto message = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                "org.freedesktop.portal.Settings", "Read");
  message << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  QDBusPendingCallWatcher answered(QDBusConnection::sessionBus().asyncCall(message));
  bool done = false;
  QObject::connect(&answered, &QDBusPendingCallWatcher::finished, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; })) << "the session bus did not answer";
}

class PortalFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(portal_.registerOnBus()); }
  void TearDown() override { portal_.unregister(); }

  testing::FakeDesktopPortal portal_;
};

TEST(DesktopAppearance, LightWithoutPortal) {
  DesktopAppearance appearance(QDBusConnection::sessionBus());
  settle();  // the appearance's own read has failed by now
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
  ASSERT_TRUE(spinUntil([&] { return appearance.appearance() == Appearance::dark; }));

  int changes = 0;
  QObject::connect(&appearance, &DesktopAppearance::appearanceChanged, [&] { ++changes; });
  portal_.change("org.freedesktop.appearance", 2);
  ASSERT_TRUE(spinUntil([&] { return appearance.appearance() == Appearance::light; }));
  // The same key in another namespace is someone else's setting.
  portal_.change("org.example.other", 1);
  settle();
  EXPECT_EQ(appearance.appearance(), Appearance::light);
  EXPECT_EQ(changes, 1);
  portal_.change("org.freedesktop.appearance", 1);
  ASSERT_TRUE(spinUntil([&] { return appearance.appearance() == Appearance::dark; }));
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
  settle();  // the palette's first read is in
  const QColor light = paletteColor(PaletteName::paper, Appearance::light);
  const QColor dark = paletteColor(PaletteName::paper, Appearance::dark);
  EXPECT_EQ(view.grabWindow().pixelColor(20, 20).rgb(), light.rgb());

  portal_.change("org.freedesktop.appearance", 1);
  ASSERT_TRUE(spinUntil([&] { return palette.dark(); }));
  EXPECT_EQ(view.grabWindow().pixelColor(20, 20).rgb(), dark.rgb());

  portal_.change("org.freedesktop.appearance", 0);
  ASSERT_TRUE(spinUntil([&] { return !palette.dark(); }));
  EXPECT_EQ(view.grabWindow().pixelColor(20, 20).rgb(), light.rgb());
}

}  // namespace
}  // namespace pelorin::ui

int main(int argc, char** argv) {
  // The stand-in portal, or none: never the machine's own portal.
  return pelorin::testing::runOnPrivateSessionBus<QGuiApplication>(argc, argv, {}, /*onDemand=*/false);
}

