// The shortcuts on a real X server: presses typed with xdotool reach the
// manager through the global monitor while another program (here: nobody)
// is in front, and through the local monitor while a window of the program
// is active, once either way; also when the press comes right after the
// focus moved between a window of the program and another program's.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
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

// A manager that listens, and what it did.
struct Listening {
  Listening() {
    recorded.bind(manager);
    manager.startListening();
  }
  HotkeyManager manager;
  Recorded recorded;
};

// A shown window of the program that records the keys that reach it.
class KeyWindow : public QWindow {
 public:
  KeyWindow() {
    resize(200, 200);
    show();
  }
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// A window of another program: a client of the X server of its own, which
// can take the keyboard focus from the test's windows and give it to them.
class OtherProgram {
 public:
  OtherProgram() : connection_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 300, 300, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection_, window_);
    roundTrip();
  }
  ~OtherProgram() { xcb_disconnect(connection_); }

  // Moves the focus to `window` (this program's window when none), and
  // returns once the server has done so.
  void focus(xcb_window_t window = 0) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window ? window : window_, XCB_CURRENT_TIME);
    roundTrip();
  }

 private:
  void roundTrip() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  xcb_connection_t* connection_;
  xcb_window_t window_ = 0;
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
  Listening listening;
  Recorded& recorded = listening.recorded;
  KeyWindow window;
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

// The focus changes and the press is typed at once, before the program has
// handled the change (its event loop does not turn in between), as when a
// shortcut follows a click into another window within a few milliseconds.
struct FocusChange {
  const char* name;
  bool fromProgramWindow;  // else from the other program's window to the program's
};

class ShortcutDuringAFocusChange : public ::testing::TestWithParam<FocusChange> {};

TEST_P(ShortcutDuringAFocusChange, IsHandledOnceAndNeverReachesTheWindow) {
  Listening listening;
  Recorded& recorded = listening.recorded;
  KeyWindow window;
  OtherProgram other;

  const auto settle = [&](bool programFocused) {
    if (programFocused) {
      other.focus(static_cast<xcb_window_t>(window.winId()));
      return spinUntil([&] { return QGuiApplication::focusWindow() == &window; });
    }
    other.focus();
    return spinUntil([&] { return QGuiApplication::focusWindow() == nullptr; });
  };
  ASSERT_TRUE(settle(GetParam().fromProgramWindow));

  if (GetParam().fromProgramWindow) {
    other.focus();
  } else {
    other.focus(static_cast<xcb_window_t>(window.winId()));
  }
  type("super+alt+e");

  // Once the program has seen the change, a last shortcut in the other
  // program: every earlier report has been handled by the time it arrives.
  ASSERT_TRUE(settle(false));
  type("super+alt+m");
  ASSERT_TRUE(spinUntil([&] { return recorded.has(HotkeyAction::toggleMute); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(recorded.actions, (std::vector<HotkeyAction>{HotkeyAction::toggleEQ, HotkeyAction::toggleMute}));
  EXPECT_EQ(std::count(window.keys.begin(), window.keys.end(), Qt::Key_E), 0);
}

INSTANTIATE_TEST_SUITE_P(Focus, ShortcutDuringAFocusChange,
                         ::testing::Values(FocusChange{"LeavingAProgramWindow", true},
                                           FocusChange{"EnteringAProgramWindow", false}),
                         [](const auto& info) { return std::string(info.param.name); });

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
