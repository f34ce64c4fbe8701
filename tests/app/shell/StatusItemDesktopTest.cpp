// The status item on a desktop: under a private X server and a private
// session bus with a test StatusNotifierWatcher, the item registers itself,
// activating it opens the popover at the pointer, and its exported menu lists
// the rows. Pictures of the popover, the menu and the floating window are
// written to the build folder for people to look at.
#include <QApplication>
#include <QCursor>
#include <QDBusPendingCall>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QMenu>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "FloatingWindowController.h"
#include "PopoverWindow.h"
#include "platform/support/PrivateSessionBusMain.h"
#include "support/DBusMenuLayout.h"
#include "support/ShellFixture.h"
#include "support/TestStatusNotifierWatcher.h"

namespace pelorin::shell {
namespace {

}  // namespace
testing::TestStatusNotifierWatcher* watcher = nullptr;
namespace {

QString picturesFolder() {
  const QString folder = QStringLiteral(PELORIN_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  return folder;
}

// The item lives on this thread, so every call to it is asynchronous and
// waited for while the event loop runs.
QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
  auto message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  QDBusPendingCall pending = watcher->connection().asyncCall(message);
  if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 60000)) return {};
  return pending.reply();
}

QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name) {
  const auto reply = call(service, path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  return reply.arguments().at(0).value<QDBusVariant>().variant();
}

class StatusItemDesktopTest : public testing::ShellFixture {};

TEST_F(StatusItemDesktopTest, TheItemRegistersOpensThePopoverAndExportsItsMenu) {
  settings.setLaunchAtLogin(true);
  QCoreApplication::processEvents();
  auto& c = makeStatusBar();
  ASSERT_TRUE(QTest::qWaitFor([] { return !watcher->items().isEmpty(); }, 60000)) << "no item registered";
  const QString service = watcher->items().front();

  const QString itemPath = "/StatusNotifierItem", itemInterface = "org.kde.StatusNotifierItem";
  EXPECT_EQ(property(service, itemPath, itemInterface, "ToolTip").isValid(), true);

  // A left click on the tray's icon.
  QCursor::setPos(1500, 12);
  watcher->connection().asyncCall(
      [&] {
        auto m = QDBusMessage::createMethodCall(service, itemPath, itemInterface, "Activate");
        m.setArguments({1500, 12});
        return m;
      }());
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.popover().isVisible(); }, 60000));
  EXPECT_EQ(c.popover().size(), QSize(860, 660));
  EXPECT_EQ(c.popover().position(), PopoverWindow::placement(QRect(1500, 12, 1, 1), QRect(0, 0, 1920, 1080)));
  QTest::qWait(200);
  EXPECT_TRUE(c.popover().grabWindow().save(picturesFolder() + "/popover.png"));

  // The menu as the tray host sees it.
  const auto menuPath = property(service, itemPath, itemInterface, "Menu").value<QDBusObjectPath>().path();
  ASSERT_FALSE(menuPath.isEmpty());
  const QString menuInterface = "com.canonical.dbusmenu";
  call(service, menuPath, menuInterface, "AboutToShow", {0});
  const QDBusMessage reply = call(service, menuPath, menuInterface, "GetLayout", {0, -1, QStringList()});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  const auto root = testing::readDBusMenuNode(reply.arguments().at(1).value<QDBusArgument>());
  QStringList labels;
  for (const auto& row : root.children) {
    const bool separator = row.properties.value("type").toString() == "separator";
    labels << (separator ? QStringLiteral("---") : row.properties.value("label").toString());
  }
  EXPECT_EQ(labels, (QStringList{"Pelorin v1.0.0", "---", "Iniciar con el sistema", "---",
                                 "Buscar actualizaciones...", "---", "Reinstalar driver",
                                 "Desinstalar Pelorin...", "---", "Salir"}));
  ASSERT_EQ(root.children.size(), 10);
  EXPECT_FALSE(root.children[0].properties.value("enabled", true).toBool());
  EXPECT_EQ(root.children[2].properties.value("toggle-type").toString(), "checkmark");
  EXPECT_EQ(root.children[2].properties.value("toggle-state").toInt(), 1);

  // The menu and the floating window, as pictures.
  auto picture = c.buildMenu();
  picture->popup(QPoint(1500, 24));
  QTest::qWait(200);
  EXPECT_TRUE(picture->grab().save(picturesFolder() + "/menu.png"));
  picture->hide();

  c.showFloatingWindow();
  ASSERT_NE(c.floatingWindowController(), nullptr);
  QQuickView* floating = c.floatingWindowController()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
  EXPECT_FALSE(c.popover().isVisible());
  EXPECT_EQ(floating->size(), QSize(860, 660));
  QTest::qWait(200);
  EXPECT_TRUE(floating->grabWindow().save(picturesFolder() + "/floating-window.png"));
}

}  // namespace
}  // namespace pelorin::shell

int main(int argc, char** argv) {
  QCoreApplication::setApplicationVersion("1.0.0");
  return pelorin::testing::runOnPrivateSessionBus<QApplication>(argc, argv, [] {
    // The watcher must be there before the first tray icon asks for it.
    pelorin::shell::watcher = new pelorin::testing::TestStatusNotifierWatcher;
    return pelorin::shell::watcher->registerOnBus();
  });
}
