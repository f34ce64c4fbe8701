// The desktop's trays as the program looks for them, on a private X server
// and a private session bus: none at the start, then an XEmbed tray manager
// taking its selection, then (that one gone) a status-notifier watcher with
// a host; each is seen when it appears, and at once by a later look.
#include "DesktopTrayPresence.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/shell/support/TestStatusNotifierWatcher.h"
#include "platform/support/PrivateSessionBusMain.h"
#include "platform/support/SpinEventLoop.h"

namespace pelorin::appkit {
namespace {

using pelorin::test::spinUntil;

// Another program that acts as an XEmbed tray: it owns the tray selection
// of the default screen while it lives.
class XEmbedTray {
 public:
  XEmbedTray() {
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection_, window, atom ? atom->atom : XCB_NONE, XCB_CURRENT_TIME);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  // Its window goes with its connection, and the selection with it.
  ~XEmbedTray() { xcb_disconnect(connection_); }

 private:
  xcb_connection_t* connection_;
};

TEST(DesktopTrayPresence, TraysThatAppearAfterTheStartAreSeen) {
  DesktopTrayPresence atStart;
  QSignalSpy appeared(&atStart, &TrayPresence::appeared);
  EXPECT_FALSE(atStart.isAvailable());

  {
    XEmbedTray xembed;
    ASSERT_TRUE(spinUntil([&] { return atStart.isAvailable(); }, 30000)) << "the XEmbed tray";
    EXPECT_EQ(appeared.count(), 1);
    EXPECT_TRUE(DesktopTrayPresence().isAvailable());
  }

  ASSERT_TRUE(spinUntil([&] { return !DesktopTrayPresence().isAvailable(); }, 30000)) << "the XEmbed tray went";
  DesktopTrayPresence beforeThePanel;
  QSignalSpy panel(&beforeThePanel, &TrayPresence::appeared);
  EXPECT_FALSE(beforeThePanel.isAvailable());
  auto* watcher = new testing::TestStatusNotifierWatcher;  // lives until the end of the process
  ASSERT_TRUE(watcher->registerOnBus());
  ASSERT_TRUE(spinUntil([&] { return beforeThePanel.isAvailable(); }, 30000)) << "the watcher";
  EXPECT_EQ(panel.count(), 1);
  EXPECT_TRUE(DesktopTrayPresence().isAvailable());
  EXPECT_EQ(appeared.count(), 1) << "appeared once";
}

}  // namespace
}  // namespace pelorin::appkit

int main(int argc, char** argv) { return pelorin::testing::runOnPrivateSessionBus<QGuiApplication>(argc, argv); }
