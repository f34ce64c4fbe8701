// The status item's menu, its actions, the popover toggle with the floating
// window (minimised too), the floating window as the way in without a tray
// (with the status item's menu in it) and a tray that appears later, what
// another start of the program brings forward, the recorders' callbacks and
// the quit path, on a simulated machine.
#include "MainViewLayout.h"
#include "StatusBarController.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "AppSettings.h"
#include "FloatingWindowController.h"
#include "Palette.h"
#include "PopoverWindow.h"
#include "support/ShellFixture.h"
#include "support/QtTestMain.h"

namespace pelorin::shell {
namespace {

using testing::ShellFixture;

// One menu entry copied out by value, so a test compares plain data and does not hold on to a
// QAction after its menu is rebuilt.
struct Row {
  QString title;
  bool separator;
  bool enabled;
  bool checkable;
  bool checked;
  QString shortcut;
};

// Separators are kept as rows, so the indexes the tests use count them too: in the ten-row menu
// the separators are 1, 3, 5 and 8, and "Salir" is 9.
std::vector<Row> rows(QMenu& menu) {
  std::vector<Row> out;
  for (QAction* a : menu.actions()) {
    // PortableText spells a shortcut the same way in every locale and on every platform, which
    // lets a test compare it with "Ctrl+Q"; an action without a shortcut gives an empty string.
    out.push_back({a->text(), a->isSeparator(), a->isEnabled(), a->isCheckable(), a->isChecked(),
                   a->shortcut().toString(QKeySequence::PortableText)});
  }
  return out;
}

// Finds the first action whose text is exactly `title`, or null. Most callers use the result at
// once, so the title must match the menu's Spanish text letter by letter, dots included.
QAction* action(QMenu& menu, const QString& title) {
  for (QAction* a : menu.actions())
    if (a->text() == title) return a;
  return nullptr;
}

class StatusBarControllerTest : public ShellFixture {};

TEST_F(StatusBarControllerTest, TheMenuHasItsRowsTitlesStatesAndCheckMark) {
  // The application version is global to the process and has to be set before the menu is built,
  // because the first row's title is made from it.
  QCoreApplication::setApplicationVersion("1.0.0");
  auto& c = makeStatusBar();
  auto menu = c.buildMenu();
  const auto r = rows(*menu);
  // This has to stop the test on a wrong count: the loop below runs over `r` and indexes `titles`
  // with the same number.
  ASSERT_EQ(r.size(), 10u);
  const std::vector<std::pair<QString, bool>> titles = {
      {"Pelorin v1.0.0", false}, {"", true}, {"Iniciar con el sistema", false}, {"", true},
      {"Buscar actualizaciones...", false}, {"", true}, {"Reinstalar driver", false},
      {"Desinstalar Pelorin...", false}, {"", true}, {"Salir", false}};
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].separator, titles[i].second) << i;
    if (!r[i].separator) EXPECT_EQ(r[i].title, titles[i].first) << i;
  }
  // The version row is only a caption, so it cannot be chosen.
  EXPECT_FALSE(r[0].enabled);
  for (std::size_t i : {2u, 4u, 6u, 7u, 9u}) EXPECT_TRUE(r[i].enabled) << i;
  EXPECT_TRUE(r[2].checkable);
  EXPECT_FALSE(r[2].checked);
  for (std::size_t i : {0u, 4u, 6u, 7u, 9u}) EXPECT_FALSE(r[i].checkable) << i;
  EXPECT_EQ(r[9].shortcut, "Ctrl+Q");
  for (std::size_t i : {0u, 2u, 4u, 6u, 7u}) EXPECT_TRUE(r[i].shortcut.isEmpty()) << i;

  // The check mark follows the setting each time the menu is built.
  settings.setLaunchAtLogin(true);
  EXPECT_TRUE(rows(*c.buildMenu())[2].checked);
  // The update item stays enabled while a check is running.
  c.checkForUpdates();
  // Shows that a check really is under way, without which the enabled item on the next line would
  // prove nothing.
  EXPECT_FALSE(updater.canCheckForUpdates());
  EXPECT_TRUE(rows(*c.buildMenu())[4].enabled);

  // With no version set the title falls back to 0.0.0. The empty version stays behind for whatever
  // test runs next in this process, so other tests must not count on "1.0.0".
  QCoreApplication::setApplicationVersion("");
  EXPECT_EQ(rows(*c.buildMenu())[0].title, "Pelorin v0.0.0");
}

TEST_F(StatusBarControllerTest, TheContextMenuIsRebuiltWhenItOpens) {
  auto& c = makeStatusBar();
  EXPECT_FALSE(action(c.contextMenu(), "Iniciar con el sistema")->isChecked());
  settings.setLaunchAtLogin(true);
  // Emitting the signal by hand stands for opening the menu, without a popup on the screen that
  // would take the input.
  emit c.contextMenu().aboutToShow();
  // The action is looked up again instead of being kept from before, since a rebuild may have
  // replaced it.
  EXPECT_TRUE(action(c.contextMenu(), "Iniciar con el sistema")->isChecked());
  // Ten rows again, not twenty: the rebuild replaces the old entries and does not append to them.
  EXPECT_EQ(c.contextMenu().actions().size(), 10);
}

TEST_F(StatusBarControllerTest, LaunchAtLoginTogglesAndARefusalShowsInTheNextMenu) {
  auto& c = makeStatusBar();
  auto menu = c.buildMenu();
  QAction* item = action(*menu, "Iniciar con el sistema");
  item->trigger();
  EXPECT_TRUE(settings.launchAtLogin());
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(loginItems.registerCalls, 1);

  // From here the simulated login items refuse to unregister. The setting is on at this point, so
  // triggering the item in the rebuilt menu asks for exactly the change that will be refused.
  loginItems.refuseUnregister = true;
  menu = c.buildMenu();
  action(*menu, "Iniciar con el sistema")->trigger();
  // Pending events run before the setting is read, so that a correction made through the event
  // loop has arrived.
  QCoreApplication::processEvents();
  EXPECT_TRUE(settings.launchAtLogin());  // refused: back on
  EXPECT_TRUE(action(*c.buildMenu(), "Iniciar con el sistema")->isChecked());
}

TEST_F(StatusBarControllerTest, UpdateCheckReachesTheUpdater) {
  auto& c = makeStatusBar();
  action(*c.buildMenu(), "Buscar actualizaciones...")->trigger();
  EXPECT_EQ(updater.updaterController().checksRun(), 1);
}

TEST_F(StatusBarControllerTest, ReinstallShowsTheOutcomeInAnAlert) {
  auto& c = makeStatusBar();
  // An empty result means the install succeeded; the std::unexpected further down carries the text
  // of a failure.
  installResult = {};
  action(*c.buildMenu(), "Reinstalar driver")->trigger();
  EXPECT_TRUE(alerts.shown.empty());  // shown from the main queue, not inside the completion
  QCoreApplication::processEvents();
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].style, appkit::Alert::Style::informational);
  EXPECT_EQ(alerts.shown[0].message, "Driver reinstalado");
  // The accent is written as the two UTF-8 bytes of a combining acute after a plain "o". QString
  // compares code units, so the single character "ó" looks the same but would not be equal.
  EXPECT_EQ(alerts.shown[0].informativeText, QString::fromUtf8("El driver de audio se reinstalo\xcc\x81 correctamente."));
  EXPECT_TRUE(alerts.shown[0].buttons.isEmpty());

  installResult = std::unexpected(QStringLiteral("No se pudo instalar el driver: cancelled"));
  action(*c.buildMenu(), "Reinstalar driver")->trigger();
  QCoreApplication::processEvents();
  ASSERT_EQ(alerts.shown.size(), 2u);
  // Alerts pile up in `shown`, so the failure is the second entry. Its title is fixed, and the
  // installer's own error text is passed on unchanged below it.
  EXPECT_EQ(alerts.shown[1].style, appkit::Alert::Style::warning);
  EXPECT_EQ(alerts.shown[1].message, "Error al reinstalar");
  EXPECT_EQ(alerts.shown[1].informativeText, "No se pudo instalar el driver: cancelled");
}

TEST_F(StatusBarControllerTest, QuitStopsTheEngineThenTerminationStopsItAgain) {
  // The comma makes the order certain: the system is built first, then the speakers' id is read.
  // It is kept before the engine starts, because a running engine makes the virtual device the
  // default output.
  const auto speakerId = (makeSystem(), speakers().id());
  auto& e = makeEngine();
  ASSERT_TRUE(e.isRunning());
  ASSERT_EQ(system->defaultOutputDevice(), virtualDevice());
  auto& c = makeStatusBar();
  action(*c.buildMenu(), "Salir")->trigger();
  // The fixture only writes the request down, so the process lives on and the state that quitting
  // leaves can be examined.
  EXPECT_EQ(events, std::vector<std::string>{"terminate"});
  EXPECT_FALSE(e.isRunning());
  EXPECT_EQ(system->defaultOutputDevice(), speakerId);
  // Stopping an engine that is already stopped must change nothing: the speakers stay the default
  // output, and the virtual device does not come back.
  e.stop();  // what termination does next
  EXPECT_FALSE(e.isRunning());
  EXPECT_EQ(system->defaultOutputDevice(), speakerId);
}

TEST_F(StatusBarControllerTest, UninstallRunsTheUninstaller) {
  auto& c = makeStatusBar();
  action(*c.buildMenu(), "Desinstalar Pelorin...")->trigger();
  EXPECT_EQ(events, std::vector<std::string>{"uninstall"});
}

// Meter cadence and now-playing polling are checked together through both ways of showing the main
// view, the popover and the floating window, each opened and then closed.
TEST_F(StatusBarControllerTest, TheMetersTickOnlyWhileAMainViewIsOnScreen) {
  auto& c = makeStatusBar();
  audio::AudioEngine& e = *engine;
  queue.advance(std::chrono::milliseconds(50));  // the engine's first meter tick
  using Cadence = audio::AudioEngine::MeterCadence;
  // Only "not meters" is asked for, which leaves the engine free to choose its cadence while no
  // view is on screen.
  EXPECT_NE(e.meterCadence(), Cadence::meters);
  EXPECT_FALSE(e.nowPlaying().isPolling());

  c.togglePopover();
  ASSERT_TRUE(c.popover().isVisible());
  EXPECT_EQ(e.meterCadence(), Cadence::meters) << "the popover's meters move";
  EXPECT_TRUE(e.nowPlaying().isPolling()) << "its application list follows what plays";
  c.togglePopover();
  ASSERT_FALSE(c.popover().isVisible());
  EXPECT_NE(e.meterCadence(), Cadence::meters) << "closed: nothing ticks for it";
  EXPECT_FALSE(e.nowPlaying().isPolling());

  c.showFloatingWindow();
  QQuickView* window = c.floatingWindowController()->window();
  ASSERT_TRUE(window && window->isVisible());
  EXPECT_EQ(e.meterCadence(), Cadence::meters);
  // No events run after this close, so the window's deferred removal is still pending and `window`
  // can be read on the next line.
  window->close();
  ASSERT_FALSE(window->isVisible());
  EXPECT_NE(e.meterCadence(), Cadence::meters);
  EXPECT_FALSE(e.nowPlaying().isPolling());
}

TEST_F(StatusBarControllerTest, AVisibleFloatingWindowIsClosedInsteadOfOpeningThePopover) {
  auto& c = makeStatusBar();
  c.togglePopover();
  EXPECT_TRUE(c.popover().isVisible());
  EXPECT_EQ(c.popover().size(), QSize(860, 660));
  c.togglePopover();
  EXPECT_FALSE(c.popover().isVisible());

  c.togglePopover();
  // Detaching moves the main view: the popover that was just opened closes as the floating window
  // shows.
  c.showFloatingWindow();  // the view's detach button
  EXPECT_FALSE(c.popover().isVisible());
  ASSERT_NE(c.floatingWindowController(), nullptr);
  QQuickView* window = c.floatingWindowController()->window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->title(), "Pelorin");
  EXPECT_EQ(window->size(), QSize(860, 660));
  EXPECT_EQ(window->minimumSize(), QSize(860, 660));
  EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
  c.showFloatingWindow();  // a second detach only brings it forward
  EXPECT_EQ(c.floatingWindowController()->window(), window);

  // While the floating window is up, the same toggle closes that window and leaves the popover
  // shut.
  c.togglePopover();
  EXPECT_FALSE(c.popover().isVisible());
  QCoreApplication::processEvents();
  // processEvents() called outside a running event loop does not deliver deferred deletes, so they
  // are sent explicitly. Without this the controller could still be there when the next line
  // expects null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(c.floatingWindowController(), nullptr);
  c.togglePopover();
  EXPECT_TRUE(c.popover().isVisible());

  // Detaching again makes a fresh window.
  c.showFloatingWindow();
  ASSERT_NE(c.floatingWindowController(), nullptr);
  EXPECT_TRUE(c.floatingWindowController()->window()->isVisible());
  EXPECT_EQ(c.floatingWindowController()->window()->rootObject()->property("eqMode").toString(),
            pelorin::ui::MainViewLayout::advanced());
  // The same property is read from both root objects: it is how a view knows which of the two
  // windows it sits in.
  EXPECT_TRUE(c.floatingWindowController()->window()->rootObject()->property("isFloatingWindow").toBool());
  EXPECT_FALSE(c.popover().rootObject()->property("isFloatingWindow").toBool());
}

TEST_F(StatusBarControllerTest, AClickWhileTheFloatingWindowIsMinimisedRestoresIt) {
  auto& c = makeStatusBar();
  c.showFloatingWindow();
  QQuickView* window = c.floatingWindowController()->window();
  // The window has to be on screen before it is minimised, and the window system reports the new
  // state later, hence the two waits.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(window->windowStates() & Qt::WindowMinimized); }));

  c.togglePopover();  // the tray click
  QCoreApplication::processEvents();
  // Deferred deletes are flushed here although nothing should be closing: a window closed by
  // mistake would then show up as a null controller.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(c.floatingWindowController(), nullptr) << "the window was closed";
  EXPECT_EQ(c.floatingWindowController()->window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized);
  EXPECT_FALSE(c.popover().isVisible());

  c.togglePopover();  // restored and shown: the next click closes it as before
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(c.floatingWindowController(), nullptr);
}

TEST_F(StatusBarControllerTest, WithoutATrayTheFloatingWindowIsShownAtStartAndSaidOnce) {
  // Must be set before makeStatusBar(), because the controller decides at its start whether to
  // show the floating window.
  trayAvailable = false;
  auto& c = makeStatusBar();
  ASSERT_NE(c.floatingWindowController(), nullptr);
  EXPECT_TRUE(c.floatingWindowController()->window()->isVisible());
  EXPECT_FALSE(c.popover().isVisible());
  const auto said = [&] {
    int count = 0;
    // The comparison binds tighter than +=, so each message equal to the whole text adds one.
    // Counting, where contains() would only find, is what can prove it was said once.
    for (const auto& m : logs->messages()) count += m == "no tray: showing the floating window instead of a status item";
    return count;
  };
  EXPECT_EQ(said(), 1);
  // Closed, then the program started again: the window comes back, unsaid.
  c.floatingWindowController()->window()->close();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(c.floatingWindowController(), nullptr);
  EXPECT_TRUE(logs->contains("the floating window was closed and there is no tray: start Pelorin again to show it"));
  c.presentMainView();
  ASSERT_NE(c.floatingWindowController(), nullptr);
  EXPECT_TRUE(c.floatingWindowController()->window()->isVisible());
  EXPECT_FALSE(c.popover().isVisible());
  EXPECT_EQ(said(), 1);
}

// The header's button named `name` in the floating window.
QQuickItem* headerButton(QQuickView& window, const char* name) {
  // Searches the whole tree below the root by object name and gives null when nothing has that
  // name.
  return window.rootObject()->findChild<QQuickItem*>(name);
}

TEST_F(StatusBarControllerTest, WithoutATrayTheFloatingWindowOffersTheStatusItemsMenu) {
  trayAvailable = false;
  auto& c = makeStatusBar();
  EXPECT_EQ(c.statusItem(), nullptr);
  ASSERT_NE(c.floatingWindowController(), nullptr);
  QQuickView& window = *c.floatingWindowController()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QQuickItem* menuButton = headerButton(window, "statusMenuButton");
  ASSERT_NE(menuButton, nullptr);
  ASSERT_TRUE(menuButton->isVisible());
  // No popover to go back to.
  EXPECT_FALSE(headerButton(window, "detachButton")->isVisible());

  // The button's centre is mapped to scene coordinates, which are the window's own in a
  // QQuickView, as mouseClick() expects.
  QTest::mouseClick(&window, Qt::LeftButton, {},
                    menuButton->mapToScene(QPointF(menuButton->width() / 2, menuButton->height() / 2)).toPoint());
  QMenu* menu = nullptr;
  // The single = is meant: each try stores the open popup in `menu`, and a null pointer counts as
  // "not yet", so the wait goes on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
  // Below the button (moved sideways only as far as the screen needs).
  EXPECT_EQ(menu->pos().y(),
            window.mapToGlobal(menuButton->mapToScene(QPointF(0, menuButton->height())).toPoint()).y());
  QStringList titles;
  for (const Row& row : rows(*menu)) titles << (row.separator ? QStringLiteral("---") : row.title);
  // The version is asked for, not written out, since another test in this process changes it.
  EXPECT_EQ(titles, (QStringList{"Pelorin v" + AppSettings::appVersion(), "---", "Iniciar con el sistema", "---",
                                 "Buscar actualizaciones...", "---", "Reinstalar driver", "Desinstalar Pelorin...",
                                 "---", "Salir"}));
  action(*menu, "Salir")->trigger();
  EXPECT_EQ(events, std::vector<std::string>{"terminate"});
  EXPECT_FALSE(engine->isRunning());
}

TEST_F(StatusBarControllerTest, ATrayThatAppearsLaterGetsTheStatusItem) {
  trayAvailable = false;
  auto& c = makeStatusBar();
  ASSERT_EQ(c.statusItem(), nullptr);
  ASSERT_NE(c.floatingWindowController(), nullptr);
  QQuickView& window = *c.floatingWindowController()->window();

  trayPresence.markAvailable();  // a panel started
  // No events run in between: the status item has to exist as soon as the tray is announced.
  ASSERT_NE(c.statusItem(), nullptr);
  EXPECT_TRUE(c.statusItem()->isVisible());
  EXPECT_EQ(c.statusItem()->contextMenu(), &c.contextMenu());
  EXPECT_TRUE(logs->contains("a tray appeared: the status item shows in it"));
  // The menu is in the tray now; the window goes back to its detach button.
  EXPECT_FALSE(headerButton(window, "statusMenuButton")->isVisible());
  EXPECT_TRUE(headerButton(window, "detachButton")->isVisible());
  // And a click on the item works as with a tray from the start.
  c.togglePopover();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(c.floatingWindowController(), nullptr);
  c.togglePopover();
  EXPECT_TRUE(c.popover().isVisible());
}

TEST_F(StatusBarControllerTest, AnotherStartBringsThePopoverOrTheFloatingWindowForward) {
  auto& c = makeStatusBar();
  EXPECT_EQ(c.floatingWindowController(), nullptr);  // a tray: nothing shown at start
  EXPECT_FALSE(c.popover().isVisible());
  c.presentMainView();
  EXPECT_TRUE(c.popover().isVisible());
  c.presentMainView();  // not a toggle
  EXPECT_TRUE(c.popover().isVisible());

  c.showFloatingWindow();
  QQuickView* window = c.floatingWindowController()->window();
  window->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(window->windowStates() & Qt::WindowMinimized); }));
  // Unlike the tray click, which would close a floating window in plain view, this brings the
  // window forward; minimised, it is restored, and the popover stays closed.
  c.presentMainView();
  EXPECT_EQ(c.floatingWindowController()->window(), window);
  EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized);
  EXPECT_FALSE(c.popover().isVisible());
}

TEST_F(StatusBarControllerTest, TheFloatingWindowsBackgroundFollowsThePalette) {
  auto& c = makeStatusBar();
  // The palette is shared by the whole process, so an override set here outlives the test.
  auto& palette = ui::Palette::instance();
  palette.setAppearanceOverride(ui::Palette::Override::Light);
  c.showFloatingWindow();
  QQuickView* window = c.floatingWindowController()->window();
  EXPECT_EQ(window->color(), palette.windowBackground());
  palette.setAppearanceOverride(ui::Palette::Override::Dark);
  // The colour is read with no events run since the change, so the window must follow the palette
  // at once.
  EXPECT_EQ(window->color(), palette.windowBackground());
  EXPECT_NE(window->color(), QColor(0xf4, 0xf1, 0xea));
  palette.setAppearanceOverride(ui::Palette::Override::Light);
  EXPECT_EQ(window->color(), palette.windowBackground());
}

TEST_F(StatusBarControllerTest, TheViewsDetachButtonsOpenAndCloseTheFloatingWindow) {
  auto& c = makeStatusBar();
  // Both views send the same signal; the window it comes from decides the outcome. From the
  // popover it opens the floating window, from the floating window it closes it.
  QMetaObject::invokeMethod(c.popover().rootObject(), "detachToggled");
  ASSERT_NE(c.floatingWindowController(), nullptr);
  QQuickView* window = c.floatingWindowController()->window();
  QMetaObject::invokeMethod(window->rootObject(), "detachToggled");
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(c.floatingWindowController(), nullptr);
}

TEST_F(StatusBarControllerTest, FinishedRecordingsAreFiledAndScreenRecordingsOpenTheEditor) {
  auto& c = makeStatusBar();
  auto& e = *engine;
  e.screenRecorder().onRecordingFinished(QUrl::fromLocalFile("/tmp/a.mp4"));
  EXPECT_TRUE(events.empty());  // on the main queue
  QCoreApplication::processEvents();
  // Filing comes before the editor. The screen recorder's callback carries only a URL, and the
  // recording is filed with a length of 0.
  EXPECT_EQ(events, (std::vector<std::string>{"video a.mp4 0", "editor a.mp4"}));
  ASSERT_NE(c.editorWindowController(), nullptr);

  events.clear();
  e.recorder().onRecordingStopped(QUrl::fromLocalFile("/tmp/b.wav"), 12.5);
  EXPECT_EQ(events, std::vector<std::string>{"audio b.wav 12"});  // at once, no editor

  events.clear();
  // Opening the editor directly files nothing, so no "video" event goes before this one.
  e.screenRecorder().onOpenEditor(QUrl::fromLocalFile("/tmp/c.mp4"));
  QCoreApplication::processEvents();
  // A new editor leaves the first one open, with its window and timeline.
  EXPECT_EQ(events, std::vector<std::string>{"editor c.mp4"});
  EXPECT_EQ(c.openEditorCount(), 2u);
  auto* newest = c.editorWindowController();
  // Each editor goes when its own window closes, and only then.
  editorClosers[0]();
  EXPECT_EQ(c.openEditorCount(), 2u);  // not inside the closing call
  QCoreApplication::processEvents();
  EXPECT_EQ(events, (std::vector<std::string>{"editor c.mp4", "released a.mp4"}));
  EXPECT_EQ(c.editorWindowController(), newest);
  editorClosers[1]();
  QCoreApplication::processEvents();
  EXPECT_EQ(events.back(), "released c.mp4");
  EXPECT_EQ(c.editorWindowController(), nullptr);
  EXPECT_EQ(c.openEditorCount(), 0u);

  // Once the controller is gone the callbacks do nothing.
  controller.reset();
  // Cleared after the controller has gone, so that nothing noted during its destruction counts.
  // `c` must not be used from here on; `e` is still the fixture's engine.
  events.clear();
  e.recorder().onRecordingStopped(QUrl::fromLocalFile("/tmp/d.wav"), 1);
  e.screenRecorder().onRecordingFinished(QUrl::fromLocalFile("/tmp/e.mp4"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(events.empty());
}

// The popover is 860 by 660 and is centred on the icon, then kept on the screen. An icon at 1000,
// 24 wide, has its centre at 1012, so the left edge is 1012 - 430 = 582. At 1900 it would be 1910
// - 430 = 1480 and run past 1920, so it is held at 1060; at 0 it would be -420 and becomes 0.
TEST(PopoverPlacement, BelowTheIconInsideTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  EXPECT_EQ(PopoverWindow::placement(QRect(1000, 0, 24, 24), screen), QPoint(1012 - 430, 24));
  EXPECT_EQ(PopoverWindow::placement(QRect(1900, 0, 20, 24), screen), QPoint(1920 - 860, 24));
  EXPECT_EQ(PopoverWindow::placement(QRect(0, 0, 20, 24), screen), QPoint(0, 24));
  // A panel at the bottom: above the icon.
  EXPECT_EQ(PopoverWindow::placement(QRect(1000, 1056, 24, 24), screen), QPoint(1012 - 430, 1056 - 660));
}

}  // namespace
}  // namespace pelorin::shell

// A full QApplication is needed, as QMenu is a widget and cannot be made under a QGuiApplication.
PELORIN_QT_TEST_MAIN(QApplication)
