// The shortcuts on a real X server: presses typed with xdotool reach the
// manager through the global monitor while another program (here: nobody)
// is in front, and through the local monitor while a window of the program
// is active, once either way.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "HotkeyManager.h"
#include "support/QtTestMain.h"
#include "../../../platform/support/SpinEventLoop.h"

namespace pelorin::shell {
namespace {

using pelorin::test::spinUntil;

void type(const char* keys) {
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", keys}), 0) << keys;
}

struct Recorded {
  std::vector<HotkeyAction> actions;
  void bind(HotkeyManager& manager) {
    manager.onAction = [this](HotkeyAction a) { actions.push_back(a); };
  }
  bool has(HotkeyAction a) const { return std::count(actions.begin(), actions.end(), a) > 0; }
};

class KeyWindow : public QWindow {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST(GlobalShortcuts, PressInAnotherProgramFiresOnce) {
  HotkeyManager manager;
  Recorded recorded;
  recorded.bind(manager);
  manager.startListening();
  ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);

  type("super+alt+e");
  type("super+alt+shift+e");  // the extra shift matches nothing
  type("super+e");
  type("super+alt+m");  // the last one: every earlier press has been posted
  ASSERT_TRUE(spinUntil([&] { return recorded.has(HotkeyAction::toggleMute); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(recorded.actions, (std::vector<HotkeyAction>{HotkeyAction::toggleEQ, HotkeyAction::toggleMute}));
}

TEST(GlobalShortcuts, PressInAProgramWindowFiresOnceAndNeverReachesTheWindow) {
  HotkeyManager manager;
  Recorded recorded;
  recorded.bind(manager);
  manager.startListening();

  KeyWindow window;
  window.resize(200, 200);
  window.show();
  window.requestActivate();
  ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == &window; }));

  type("super+alt+e");
  type("a");
  type("super+alt+bracketright");
  ASSERT_TRUE(spinUntil([&] { return recorded.has(HotkeyAction::nextPreset); }));
  ASSERT_TRUE(spinUntil([&] { return std::count(window.keys.begin(), window.keys.end(), Qt::Key_A) == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(recorded.actions, (std::vector<HotkeyAction>{HotkeyAction::toggleEQ, HotkeyAction::nextPreset}));
  EXPECT_EQ(std::count(window.keys.begin(), window.keys.end(), Qt::Key_E), 0);
  EXPECT_EQ(std::count(window.keys.begin(), window.keys.end(), Qt::Key_BracketRight), 0);
}

TEST(GlobalShortcuts, AfterStopNothingReacts) {
  HotkeyManager stopped;
  Recorded stoppedActions;
  stoppedActions.bind(stopped);
  stopped.startListening();
  stopped.stopListening();
  EXPECT_FALSE(stopped.isListening());

  // A second manager that still listens shows when the press has been seen.
  HotkeyManager witness;
  Recorded witnessActions;
  witnessActions.bind(witness);
  witness.startListening();

  type("super+alt+minus");
  ASSERT_TRUE(spinUntil([&] { return witnessActions.has(HotkeyAction::volumeDown); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(stoppedActions.actions.empty());
}

}  // namespace
}  // namespace pelorin::shell

PELORIN_QT_TEST_MAIN(QGuiApplication)
