// The shortcut table, modifier matching, the monitors' lifecycle and the
// local monitor's consuming of keys, without an X server.
#include "HotkeyManager.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "VirtualKeyCodes.h"
#include "support/QtTestMain.h"

namespace pelorin::shell {
namespace {

using appkit::KeyDownEvent;

// These are the codes the hotkey table stores, not X11 keycodes. The window test further down
// sends E as X11 keycode 26, and it has to come out as 14 here to match.
constexpr std::uint32_t kE = 14, kEqual = 24, kMinus = 27, kM = 46, kRightBracket = 30, kLeftBracket = 33;
// This is the flag form that key events carry. The table keeps modifiers in another form, 0x900
// for this pair, and hotkeyModifiers() turns the first into the second.
constexpr std::uint32_t kCommandOption = appkit::kModifierCommand | appkit::kModifierOption;

// Counts what the manager installs and keeps the handlers it was given.
struct FakeMonitors {
  // The counts go up on install and do not come down on removal, so a stop followed by a new start
  // shows as 2.
  int globalInstalls = 0, localInstalls = 0;
  // Weak on purpose: the fake must not keep a token alive itself, so that expired() tells whether
  // the manager has let go of its monitor.
  std::weak_ptr<void> globalToken, localToken;
  // Tests call the stored handlers directly in place of a key press. A later install overwrites
  // them.
  KeyMonitorInstaller::GlobalHandler global;
  KeyMonitorInstaller::LocalHandler local;

  // The lambdas capture this object, so a FakeMonitors has to be declared before the manager that
  // uses it and outlive it.
  KeyMonitorInstaller installer() {
    return {[this](KeyMonitorInstaller::GlobalHandler h) -> MonitorToken {
              ++globalInstalls;
              global = std::move(h);
              // Once the installer returns, the caller holds the one strong reference. Dropping it
              // is what makes the weak copy expire.
              auto token = std::make_shared<int>(0);
              globalToken = token;
              return token;
            },
            [this](KeyMonitorInstaller::LocalHandler h) -> MonitorToken {
              ++localInstalls;
              local = std::move(h);
              auto token = std::make_shared<int>(0);
              localToken = token;
              return token;
            }};
  }
};

// Actions are queued when a key matches and onAction is looked up when they run, so a handler set
// here still catches presses handled before the call. Any handler set earlier is replaced, and
// none is left afterwards.
std::vector<HotkeyAction> drainActions(HotkeyManager& manager) {
  std::vector<HotkeyAction> actions;
  manager.onAction = [&](HotkeyAction a) { actions.push_back(a); };
  QCoreApplication::processEvents();
  // The handler refers to the local vector, so it has to go before the function returns, or a
  // later action would write to a dead object.
  manager.onAction = nullptr;
  return actions;
}

TEST(HotkeyManager, DefaultTableIsTheSixCommandOptionBindingsMadeOnce) {
  const auto& table = HotkeyManager::defaultHotkeys();
  ASSERT_EQ(table.size(), 6u);
  // Compared index by index, so the order of the table is part of what is checked, not just its
  // contents.
  const std::pair<HotkeyAction, std::uint32_t> expected[] = {
      {HotkeyAction::toggleEQ, kE},         {HotkeyAction::volumeUp, kEqual},
      {HotkeyAction::volumeDown, kMinus},   {HotkeyAction::toggleMute, kM},
      {HotkeyAction::nextPreset, kRightBracket}, {HotkeyAction::previousPreset, kLeftBracket}};
  // A set drops duplicates, so a size of 6 at the end proves that no two bindings share an id.
  std::set<std::string> ids;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].action, expected[i].first) << i;
    EXPECT_EQ(table[i].keyCode, expected[i].second) << i;
    EXPECT_EQ(table[i].modifiers, 0x900u) << i;
    EXPECT_FALSE(table[i].id.isNil());
    ids.insert(table[i].id.toString());
  }
  EXPECT_EQ(ids.size(), 6u);
  // The same table, ids included, for every manager.
  FakeMonitors monitors;
  HotkeyManager a(nullptr, monitors.installer()), b(nullptr, monitors.installer());
  EXPECT_EQ(a.hotkeys()[3].id, b.hotkeys()[3].id);
  // Comparing addresses shows that the call hands out one lasting table rather than building an
  // equal one each time.
  EXPECT_EQ(&HotkeyManager::defaultHotkeys(), &table);
}

TEST(HotkeyManager, MatchesExactlyCommandAndOptionAndIgnoresLockKeys) {
  FakeMonitors monitors;
  HotkeyManager manager(nullptr, monitors.installer());
  struct Case {
    const char* name;
    std::uint32_t keyCode, flags;
    // Empty when the press must match nothing; handleKeyEvent() must then return false.
    std::optional<HotkeyAction> action;
  };
  const Case cases[] = {
      {"command+option+E", kE, kCommandOption, HotkeyAction::toggleEQ},
      {"command+option+=", kEqual, kCommandOption, HotkeyAction::volumeUp},
      {"command+option+-", kMinus, kCommandOption, HotkeyAction::volumeDown},
      {"command+option+M", kM, kCommandOption, HotkeyAction::toggleMute},
      {"command+option+]", kRightBracket, kCommandOption, HotkeyAction::nextPreset},
      {"command+option+[", kLeftBracket, kCommandOption, HotkeyAction::previousPreset},
      {"caps lock on", kE, kCommandOption | appkit::kModifierCapsLock, HotkeyAction::toggleEQ},
      {"num lock on", kM, kCommandOption | appkit::kModifierNumericPad, HotkeyAction::toggleMute},
      {"function and help", kM, kCommandOption | appkit::kModifierFunction | appkit::kModifierHelp,
       HotkeyAction::toggleMute},
      {"extra shift", kE, kCommandOption | appkit::kModifierShift, std::nullopt},
      {"extra control", kE, kCommandOption | appkit::kModifierControl, std::nullopt},
      {"command alone", kE, appkit::kModifierCommand, std::nullopt},
      {"option alone", kE, appkit::kModifierOption, std::nullopt},
      {"no modifiers", kE, 0, std::nullopt},
      {"other key", 15, kCommandOption, std::nullopt},
      {"unknown key", appkit::kUnknownKeyCode, kCommandOption, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<HotkeyAction> actions;
    // Each case gets its own handler and vector. The queue is emptied before the case ends, so no
    // action can run into the next case's list.
    manager.onAction = [&](HotkeyAction a) { actions.push_back(a); };
    EXPECT_EQ(manager.handleKeyEvent({c.keyCode, c.flags}), c.action.has_value()) << c.name;
    // The action runs later on the main queue, never inside the handler.
    EXPECT_TRUE(actions.empty()) << c.name;
    QCoreApplication::processEvents();
    if (c.action)
      EXPECT_EQ(actions, std::vector<HotkeyAction>{*c.action}) << c.name;
    else
      EXPECT_TRUE(actions.empty()) << c.name;
  }
}

TEST(HotkeyManager, ModifierBitsTakeOnlyCommandOptionControlAndShift) {
  EXPECT_EQ(hotkeyModifiers(0), 0u);
  EXPECT_EQ(hotkeyModifiers(kCommandOption), 0x900u);
  // Shift adds 0x200 to the 0x900 of command and option, which gives 0xB00.
  EXPECT_EQ(hotkeyModifiers(kCommandOption | appkit::kModifierShift), 0xB00u);
  EXPECT_EQ(hotkeyModifiers(appkit::kModifierControl | appkit::kModifierCapsLock | appkit::kModifierNumericPad |
                            appkit::kModifierFunction | appkit::kModifierHelp),
            0x1000u);
  // X11: Mod4 is Super (command), Mod1 is Alt (option), Lock and Mod2 drop out.
  EXPECT_EQ(hotkeyModifiers(appkit::modifierFlagsFromX11State(0x40 | 0x08 | 0x02 | 0x10)), 0x900u);
  // In X11 state bits 0x01 is Shift and 0x04 is Control: 0x200 + 0x1000 = 0x1200.
  EXPECT_EQ(hotkeyModifiers(appkit::modifierFlagsFromX11State(0x01 | 0x04)), 0x1200u);
  // Meta stands for command and Alt for option; the keypad modifier and the 0x02 in the second
  // argument leave no trace in the result.
  EXPECT_EQ(hotkeyModifiers(appkit::modifierFlagsFromQt(Qt::MetaModifier | Qt::AltModifier | Qt::KeypadModifier, 0x02)),
            0x900u);
}

TEST(HotkeyManager, EarlierBindingWinsBetweenTwoWithTheSameKeys) {
  FakeMonitors monitors;
  HotkeyManager manager(nullptr, monitors.installer());
  // The new list takes the place of the defaults: were the default E binding still ahead of it,
  // toggleEQ would come out instead of toggleRecording.
  manager.setHotkeys({{Uuid::generate(), HotkeyAction::toggleRecording, kE, 0x900},
                      {Uuid::generate(), HotkeyAction::toggleEQ, kE, 0x900}});
  EXPECT_TRUE(manager.handleKeyEvent({kE, kCommandOption}));
  EXPECT_EQ(drainActions(manager), std::vector<HotkeyAction>{HotkeyAction::toggleRecording});
}

TEST(HotkeyManager, StartingTwiceInstallsOnceAndStopRemovesBoth) {
  FakeMonitors monitors;
  HotkeyManager manager(nullptr, monitors.installer());
  EXPECT_FALSE(manager.isListening());
  EXPECT_EQ(monitors.globalInstalls + monitors.localInstalls, 0);
  manager.startListening();
  manager.startListening();
  EXPECT_TRUE(manager.isListening());
  EXPECT_EQ(monitors.globalInstalls, 1);
  EXPECT_EQ(monitors.localInstalls, 1);
  EXPECT_FALSE(monitors.globalToken.expired());
  EXPECT_FALSE(monitors.localToken.expired());
  manager.stopListening();
  EXPECT_FALSE(manager.isListening());
  // Stopping removes a monitor by releasing its token; there is no separate remove call in the
  // installer.
  EXPECT_TRUE(monitors.globalToken.expired());
  EXPECT_TRUE(monitors.localToken.expired());
  // Listening again installs fresh monitors.
  manager.startListening();
  EXPECT_EQ(monitors.globalInstalls, 2);
  EXPECT_EQ(monitors.localInstalls, 2);
}

TEST(HotkeyManager, WithoutAGlobalMonitorASecondStartStillAddsNoSecondLocalOne) {
  FakeMonitors monitors;
  auto installer = monitors.installer();
  // An empty token stands for a global monitor that could not be installed. A start that checked
  // the global token alone would take the manager for stopped and install a second local monitor.
  installer.addGlobalMonitor = [](KeyMonitorInstaller::GlobalHandler) { return MonitorToken(); };
  HotkeyManager manager(nullptr, installer);
  manager.startListening();
  manager.startListening();
  EXPECT_TRUE(manager.isListening());
  EXPECT_EQ(monitors.localInstalls, 1);
}

TEST(HotkeyManager, MonitorHandlersReachTheManagerAndTheLocalOneConsumesOnlyMatches) {
  FakeMonitors monitors;
  HotkeyManager manager(nullptr, monitors.installer());
  manager.startListening();
  monitors.global({kM, kCommandOption});
  // The local handler's answer decides the key's fate: true takes it from the window, false lets
  // it through.
  EXPECT_TRUE(monitors.local({kE, kCommandOption}));
  EXPECT_FALSE(monitors.local({kE, appkit::kModifierCommand}));
  EXPECT_EQ(drainActions(manager), (std::vector<HotkeyAction>{HotkeyAction::toggleMute, HotkeyAction::toggleEQ}));
}

// The X server gives a press to a window of the program and the recording
// reports it as well: both monitors see it, in either order, with one time.
TEST(HotkeyManager, OnePressReportedByBothMonitorsCountsOnce) {
  struct Report {
    bool local;
    std::uint32_t keyCode, flags, time;
  };
  struct Case {
    const char* name;
    std::vector<Report> reports;
    std::vector<HotkeyAction> actions;
    // Reports from the global monitor add nothing here, since that handler gives no answer; a case
    // with one report from each has a single entry.
    std::vector<bool> consumed;  // what the local monitor's reports answered, in order
  };
  // In the first case the global report at time 500 queues toggleEQ. The local one with the same
  // key and time is the same press, so it queues nothing, yet it still answers true to keep the
  // key from the window. Pairing needs a nonzero time, the same key and two different monitors.
  const Case cases[] = {
      {"global, then local", {{false, kE, kCommandOption, 500}, {true, kE, kCommandOption, 500}},
       {HotkeyAction::toggleEQ}, {true}},
      {"local, then global", {{true, kE, kCommandOption, 500}, {false, kE, kCommandOption, 500}},
       {HotkeyAction::toggleEQ}, {true}},
      {"two presses, each reported twice",
       {{false, kE, kCommandOption, 500}, {true, kE, kCommandOption, 500}, {true, kE, kCommandOption, 620},
        {false, kE, kCommandOption, 620}},
       {HotkeyAction::toggleEQ, HotkeyAction::toggleEQ}, {true, true}},
      {"other keys at the same time", {{false, kE, kCommandOption, 500}, {true, kM, kCommandOption, 500}},
       {HotkeyAction::toggleEQ, HotkeyAction::toggleMute}, {true}},
      {"no time: two presses", {{false, kE, kCommandOption, 0}, {true, kE, kCommandOption, 0}},
       {HotkeyAction::toggleEQ, HotkeyAction::toggleEQ}, {true}},
      {"one monitor twice: two presses", {{true, kE, kCommandOption, 500}, {true, kE, kCommandOption, 500}},
       {HotkeyAction::toggleEQ, HotkeyAction::toggleEQ}, {true, true}},
      {"a non-match is still passed on", {{false, kE, 0, 500}, {true, kE, 0, 500}}, {}, {false}},
  };
  // A fresh manager for each case, because the cases reuse time 500 and a press remembered from
  // one could swallow a report in the next.
  for (const auto& c : cases) {
    FakeMonitors monitors;
    HotkeyManager manager(nullptr, monitors.installer());
    manager.startListening();
    std::vector<bool> consumed;
    for (const Report& r : c.reports) {
      const appkit::KeyDownEvent event{r.keyCode, r.flags, r.time};
      if (r.local) {
        consumed.push_back(monitors.local(event));
      } else {
        monitors.global(event);
      }
    }
    // Drained after the last report, so duplicates have to be recognised while the first action is
    // still waiting in the queue.
    EXPECT_EQ(drainActions(manager), c.actions) << c.name;
    EXPECT_EQ(consumed, c.consumed) << c.name;
  }
}

// A window that records the keys that reach it.
class KeyWindow : public QWindow {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

void sendKey(QWindow& window, int key, Qt::KeyboardModifiers modifiers, quint32 x11KeyCode) {
  // The X11 keycode travels as the native scan code. The native virtual key and native modifiers
  // stay 0, so the modifiers come from Qt's own flags.
  QKeyEvent event(QEvent::KeyPress, key, modifiers, x11KeyCode, 0, 0);
  // sendEvent() delivers before it returns, so the window's list is up to date on the next line.
  QCoreApplication::sendEvent(&window, &event);
}

TEST(HotkeyManager, LocalMonitorTakesMatchingKeysFromTheWindowUntilStopped) {
  HotkeyManager manager;  // the platform's monitors; no X server here
  manager.startListening();
  KeyWindow window;
  constexpr quint32 kX11E = 26, kX11A = 38;
  sendKey(window, Qt::Key_E, Qt::MetaModifier | Qt::AltModifier, kX11E);
  sendKey(window, Qt::Key_A, Qt::MetaModifier | Qt::AltModifier, kX11A);
  sendKey(window, Qt::Key_E, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier, kX11E);
  // The E in this list is the third press, with the extra shift. Had the first one not been
  // consumed, the list would read E, A, E.
  EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_A, Qt::Key_E}));
  EXPECT_EQ(drainActions(manager), std::vector<HotkeyAction>{HotkeyAction::toggleEQ});

  manager.stopListening();
  sendKey(window, Qt::Key_E, Qt::MetaModifier | Qt::AltModifier, kX11E);
  // Two keys from before plus the same shortcut that was consumed while listening, which now
  // reaches the window.
  EXPECT_EQ(window.keys.size(), 3u);
  EXPECT_TRUE(drainActions(manager).empty());
}

TEST(HotkeyManager, NoActionRunsOnceTheManagerIsGone) {
  FakeMonitors monitors;
  int runs = 0;
  {
    HotkeyManager manager(nullptr, monitors.installer());
    manager.onAction = [&](HotkeyAction) { ++runs; };
    // True means an action is now queued; the manager is destroyed before the event loop gets to
    // it.
    EXPECT_TRUE(manager.handleKeyEvent({kE, kCommandOption}));
  }
  // The queued action comes due here, after its manager is gone, and must be dropped without
  // touching it.
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace pelorin::shell

// A QWindow needs a QGuiApplication; a plain QCoreApplication would do for the queued actions but
// not for the window test.
PELORIN_QT_TEST_MAIN(QGuiApplication)
