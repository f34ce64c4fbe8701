// The main view's numbers: modes, sidebar widths, the divider drag, the zoom
// keys, and the stored settings.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <limits>
#include <tuple>

#include "MainViewLayout.h"
#include "MainViewSettings.h"
#include "ZoomKeyMonitor.h"

namespace pelorin::ui {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A label maps back to its mode only when it matches exactly: lower case, a missing accent, an
// empty text or a trailing space all give no value instead of a nearest guess.
TEST(MainViewLayout, Modes) {
  EXPECT_EQ(eqModeText(EQMode::basic), QStringLiteral("Básico"));
  EXPECT_EQ(eqModeFromText(QStringLiteral("Avanzado")), EQMode::advanced);
  EXPECT_EQ(eqModeFromText(QStringLiteral("Experto")), EQMode::expert);
  for (const char* text : {"basico", "Basico", "avanzado", "", "Básico "}) {
    EXPECT_FALSE(eqModeFromText(QString::fromUtf8(text))) << text;
  }
  const QVariantList options = MainViewLayout::modeOptions();
  // Stops the test here when the count is wrong, since the next line indexes the list.
  ASSERT_EQ(options.size(), 3);
  EXPECT_EQ(options[1].toMap()["label"].toString(), QStringLiteral("Avanzado"));
}

TEST(MainViewLayout, SidebarWidthTable) {
  struct Case {
    bool floating;
    double stored, shown;
  };
  // A sidebar that is not floating shows 260 whatever is stored. A floating one is held to 220
  // through 520, so 100 shows as 220 and 600 as 520. Infinities go to the end on their side, and
  // NaN, which compares with nothing, lands on 220.
  const Case cases[] = {
      {false, 600, 260}, {false, 280, 260}, {true, 280, 280}, {true, 600, 520}, {true, 100, 220},
      {true, 220, 220},  {true, 520, 520},  {true, kNaN, 220}, {true, kInf, 520}, {true, -kInf, 220},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(shownSidebarWidth(c.floating, c.stored), c.shown) << c.stored;
  EXPECT_DOUBLE_EQ(dividerStripWidth(true), 8);
  EXPECT_DOUBLE_EQ(dividerStripWidth(false), 1);
}

TEST(MainViewLayout, DividerDrag) {
  // From 600 stored the width stays at 520 until the pointer has moved more
  // than 80 points to the left.
  EXPECT_DOUBLE_EQ(draggedSidebarWidth(sidebarDragBase(600), -50), 520);
  // The base keeps the stored 600 and the limit applies after the drag is added: 600 - 81 = 519,
  // while 600 - 50 = 550 still shows as 520. Limiting the base first would give 439 here.
  EXPECT_DOUBLE_EQ(draggedSidebarWidth(sidebarDragBase(600), -81), 519);
  EXPECT_DOUBLE_EQ(draggedSidebarWidth(280, -1000), 220);
  EXPECT_DOUBLE_EQ(draggedSidebarWidth(280, 1000), 520);
  EXPECT_DOUBLE_EQ(draggedSidebarWidth(280, 15), 295);
  EXPECT_DOUBLE_EQ(sidebarDragBase(kNaN), 220);  // not finite: seeds as 220
  // An infinite stored width seeds the drag as 220, so 220 + 30 = 250, although shownSidebarWidth
  // draws the same value at 520.
  EXPECT_DOUBLE_EQ(draggedSidebarWidth(sidebarDragBase(kInf), 30), 250);
  EXPECT_DOUBLE_EQ(draggedSidebarWidth(280, kNaN), 220);
}

TEST(MainViewLayout, ZoomKeyTable) {
  struct Case {
    double stored;
    const char* characters;
    std::optional<double> result;
  };
  // Plus stops at 1.6 and minus at 0.8, each limiting only its own direction: 1.55 goes to 1.6 and
  // not 1.65, but minus takes 3.0 to 2.9 without first pulling it down to 1.6. A scale that is NaN
  // or negative counts as 1.0 before the step, so -2 with minus gives 0.9. Text other than a
  // single zoom character gives no result.
  const Case cases[] = {
      {1.0, "+", 1.1},  {1.0, "=", 1.1},     {1.6, "=", 1.6},  {1.55, "+", 1.6}, {0.8, "-", 0.8},
      {1.0, "-", 0.9},  {1.3, "0", 1.0},     {3.0, "-", 2.9},  {3.0, "+", 1.6},  {1.0, "a", std::nullopt},
      {1.0, "", std::nullopt}, {1.0, "++", std::nullopt}, {kNaN, "+", 1.1}, {-2, "-", 0.9},
  };
  for (const Case& c : cases) {
    const auto result = zoomedUiScale(c.stored, QString::fromUtf8(c.characters));
    // Both optionals must agree before either is read: past this line, a result with a value means
    // the expected one has a value too.
    ASSERT_EQ(result.has_value(), c.result.has_value()) << c.stored << c.characters;
    if (result) {
      EXPECT_NEAR(*result, *c.result, 1e-12) << c.stored << c.characters;
    }
  }
  // A scale that is zero, negative or not finite is drawn as 1.0. The zoom limits play no part
  // here.
  EXPECT_DOUBLE_EQ(drawnUiScale(kNaN), 1.0);
  EXPECT_DOUBLE_EQ(drawnUiScale(0), 1.0);
  EXPECT_DOUBLE_EQ(drawnUiScale(-1), 1.0);
  EXPECT_DOUBLE_EQ(drawnUiScale(kInf), 1.0);
  EXPECT_DOUBLE_EQ(drawnUiScale(3.0), 3.0);  // handed on unchanged
}

TEST(MainViewSettings, DefaultsAndNotifications) {
  auto settings = MainViewSettings::inMemory();
  EXPECT_DOUBLE_EQ(settings->uiScale(), 1.0);
  EXPECT_DOUBLE_EQ(settings->sidebarWidth(), 280);
  int scaleChanges = 0, widthChanges = 0;
  QObject::connect(settings.get(), &MainViewSettings::uiScaleChanged, [&] { ++scaleChanges; });
  QObject::connect(settings.get(), &MainViewSettings::sidebarWidthChanged, [&] { ++widthChanges; });
  // Setting the value already held sends no signal, so of the three scale calls only the step from
  // 1.0 to 1.2 is counted.
  settings->setUiScale(1.0);
  settings->setUiScale(1.2);
  settings->setUiScale(1.2);
  settings->setSidebarWidth(300);
  EXPECT_EQ(scaleChanges, 1);
  EXPECT_EQ(widthChanges, 1);
  EXPECT_DOUBLE_EQ(settings->uiScale(), 1.2);
  EXPECT_DOUBLE_EQ(settings->sidebarWidth(), 300);
}

// Over the user defaults: values persist in the store's file; a value of
// another type reads as the default.
TEST(MainViewSettings, OverTheUserDefaults) {
  // Declared first so that it is destroyed last: the folder must outlast the stores that keep
  // their file in it.
  QTemporaryDir dir;
  const std::filesystem::path file = dir.filePath("defaults.json").toStdString();
  {
    // The inner scope ends this store before the file is opened again, so the values checked below
    // come from the file and not from this object.
    defaults::UserDefaults store(file);
    // Text where a number belongs reads as 280, and the later setSidebarWidth(400) replaces it
    // with a number.
    store.set("sidebarWidth", std::string("wide"));
    auto settings = MainViewSettings::userDefaults(store);
    EXPECT_DOUBLE_EQ(settings->sidebarWidth(), 280);
    settings->setUiScale(1.3);
    settings->setSidebarWidth(400);
  }
  defaults::UserDefaults reopened(file);
  auto settings = MainViewSettings::userDefaults(reopened);
  EXPECT_DOUBLE_EQ(settings->uiScale(), 1.3);
  EXPECT_DOUBLE_EQ(settings->sidebarWidth(), 400);
}

// The settings file is outside input: stored values come back within range.
TEST(MainViewSettings, StoredValuesOutOfRangeAreBroughtIntoRange) {
  QTemporaryDir dir;
  defaults::UserDefaults store(std::filesystem::path(dir.filePath("defaults.json").toStdString()));
  // One settings object serves every case while the values are written straight to the store, so
  // the getters must follow the store and not keep what they read first.
  auto settings = MainViewSettings::userDefaults(store);
  // The limits are applied on reading: a scale lies in 0.8 through 1.6 and a width in 220 through
  // 520. The last row shows that values inside the range pass unchanged.
  const std::tuple<double, double, double, double> cases[] = {
      // stored uiScale, read uiScale, stored sidebarWidth, read sidebarWidth
      {1e308, 1.6, 1e308, 520},
      {-1e308, 0.8, -1e308, 220},
      {0.1, 0.8, 100, 220},
      {1.3, 1.3, 300, 300},
  };
  for (const auto& [scale, readScale, width, readWidth] : cases) {
    store.set("uiScale", scale);
    store.set("sidebarWidth", width);
    EXPECT_DOUBLE_EQ(settings->uiScale(), readScale) << scale;
    EXPECT_DOUBLE_EQ(settings->sidebarWidth(), readWidth) << width;
  }
}

// The monitor consumes command-zoom keys sent to any window while active,
// and installs nothing while inactive.
TEST(ZoomKeyMonitor, ConsumesZoomKeysOnlyWhileActive) {
  auto settings = MainViewSettings::inMemory();
  QWindow window;
  // The event is delivered before sendEvent returns, so each scale can be checked on the line
  // after its key.
  auto send = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    event.setAccepted(false);
    return QCoreApplication::sendEvent(&window, &event) && event.isAccepted();
  };
  {
    ZoomKeyMonitor monitor;
    monitor.setSettings(settings.get());
    // Having settings is not enough to install the monitor; setActive(true) does that.
    EXPECT_EQ(ZoomKeyMonitor::installedCount(), 0);
    send(Qt::Key_Equal, Qt::ControlModifier, "=");
    EXPECT_DOUBLE_EQ(settings->uiScale(), 1.0);

    monitor.setActive(true);
    EXPECT_EQ(ZoomKeyMonitor::installedCount(), 1);
    send(Qt::Key_Equal, Qt::ControlModifier, "=");
    EXPECT_NEAR(settings->uiScale(), 1.1, 1e-12);
    // Shift may be held along with Control, as on keyboards where plus is a shifted key. Repeated
    // steps of 0.1 gather rounding error, hence the small tolerance.
    send(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+");
    EXPECT_NEAR(settings->uiScale(), 1.2, 1e-12);
    send(Qt::Key_Minus, Qt::NoModifier, "-");  // without command: passed on
    EXPECT_NEAR(settings->uiScale(), 1.2, 1e-12);
    send(Qt::Key_A, Qt::ControlModifier, "a");
    EXPECT_NEAR(settings->uiScale(), 1.2, 1e-12);
    // Zero sets the scale instead of stepping it, so the exact 1.0 is expected.
    send(Qt::Key_0, Qt::ControlModifier, "0");
    EXPECT_DOUBLE_EQ(settings->uiScale(), 1.0);
  }
  // Destroying the monitor removes it without a call to setActive(false). The settings live on, so
  // the key sent next would show a monitor left behind.
  EXPECT_EQ(ZoomKeyMonitor::installedCount(), 0);  // gone with its view
  send(Qt::Key_Equal, Qt::ControlModifier, "=");
  EXPECT_DOUBLE_EQ(settings->uiScale(), 1.0);
}

}  // namespace
}  // namespace pelorin::ui
