// The Studio's screen panel on a Wayland desktop, from end to end: the
// recorder goes through the desktop's ScreenCast portal (one of the test's
// own on a private session bus, whose chosen source is a video stream the
// test produces on a private PipeWire server). The source menu offers what
// the portal allows; picking the screen asks the portal's chooser and shows
// the live preview; "Grabar" records it and "Detener" files the take.
// Picking a window the user then refuses in the chooser shows the
// permission card.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "FakeScreenCastPortal.h"
#include "QuickItemClicks.h"
#include "RecorderTestSupport.h"
#include "RecordingPanelModel.h"
#include "RecordingStandIns.h"
#include "StudioWindowController.h"
#include "VideoExporter.h"

namespace pelorin::ui::recording {
namespace {

using pelorin::recording::test::waitUntil;
using namespace std::chrono_literals;

using views_test::child;
using views_test::click;

// The menu entry titled `title`, by its index among the model's source items.
int sourceIndex(RecordingPanelModel& model, const QString& title) {
  const QVariantList items = model.sourceItems();
  for (int i = 0; i < items.size(); ++i)
    if (items[i].toMap().value("title").toString() == title) return i;
  return -1;
}

TEST(DesktopStudioTest, TheScreenPanelRecordsWhatTheDesktopsPortalChoseAndShowsItsRefusal) {
  pelorin::testing::FakeScreenCastPortal portal;
  portal.sourceTypes = 3;  // monitors and windows
  portal.sourceOptions = {.width = 640, .height = 360};
  ASSERT_TRUE(portal.registerOnBus());

  auto* objects = new gallery::RecordingObjects(nullptr);
  objects->screen->setCapturePath(capture::CapturePath::Portal);
  objects->screen->setDesktopSource(std::make_unique<pelorin::recording::DesktopScreenSource>(
      objects->folder.filePath("tokens.json").toStdString()));
  objects->screen->setHostClock(capture::hostTimeNanosNow);
  objects->screen->setWriterFactory([] { return std::make_shared<pelorin::recording::VideoExporter>(); });
  std::vector<QUrl> finished;
  objects->screen->onRecordingFinished = [&, objects](const QUrl& url) {
    objects->history->addVideo(url, objects->screen->duration());
    finished.push_back(url);
  };

  QQuickView& window = StudioWindowController::show(objects).window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QQuickItem* view = child(window.rootObject(), "recordingView");
  ASSERT_NE(view, nullptr);
  click(window, child(child(view, "modePicker"), "segment1"));
  QQuickItem* screenPanel = child(view, "screenPanel");
  auto* model = view->property("model").value<RecordingPanelModel*>();
  ASSERT_NE(model, nullptr);

  // What the portal allows, under the panel's own labels; no chooser yet.
  ASSERT_TRUE(waitUntil([&] { return objects->screen->hasPermission() && sourceIndex(*model, "Ventana") >= 0; }, 10s));
  EXPECT_GE(sourceIndex(*model, "Pantalla 1"), 0);
  EXPECT_EQ(model->sourceItems().size(), 3) << "the screen, a divider, a window";
  // The panel's preview after the refresh asks nothing of the desktop.
  QTest::qWait(300);
  EXPECT_FALSE(objects->screen->desktopSource().choosing()) << "no chooser before the user picks";
  EXPECT_EQ(portal.chooserShown, 0) << "no chooser before the user picks";
  EXPECT_TRUE(child(screenPanel, "placeholder")->isVisible());

  // Picking the screen: the chooser once, then its live picture.
  model->selectSource(sourceIndex(*model, "Pantalla 1"));
  ASSERT_TRUE(waitUntil([&] { return portal.source != nullptr; }, 10s));
  portal.source->setColour(0x2266AA);
  ASSERT_TRUE(waitUntil([&] { return child(screenPanel, "preview") && child(screenPanel, "preview")->isVisible(); }, 10s))
      << "no preview";
  EXPECT_EQ(portal.chooserShown, 1);

  click(window, child(screenPanel, "recordButton"));
  ASSERT_TRUE(waitUntil([&] { return objects->screen->isRecording() && !model->busy(); }, 10s))
      << objects->screen->errorMessageText().toStdString();
  EXPECT_EQ(portal.chooserShown, 1) << "the take uses the chosen screen";
  ASSERT_TRUE(waitUntil([&] { return objects->screen->duration() >= 2.0; }, 10s));
  ASSERT_TRUE(waitUntil([&] { return child(screenPanel, "recordingControls")->isVisible(); }));
  click(window, child(child(screenPanel, "recordingControls"), "stopButton"));
  ASSERT_TRUE(waitUntil([&] { return !objects->screen->isRecording() && !model->busy(); }, 10s));
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(objects->history->entryCount(), 1);
  EXPECT_GE(objects->history->entries()[0].duration, 2.0);

  // A window, refused in the chooser: the permission card.
  portal.chooserAnswer = 1;
  model->selectSource(sourceIndex(*model, "Ventana"));
  ASSERT_TRUE(waitUntil([&] { return !objects->screen->hasPermission(); }, 10s));
  EXPECT_EQ(portal.chooserShown, 2);
  ASSERT_TRUE(waitUntil([&] { return child(screenPanel, "permissionCard")->isVisible(); }));
  EXPECT_FALSE(child(screenPanel, "idle")->isVisible());

  objects->screen->onRecordingFinished = nullptr;
  window.close();
}

}  // namespace
}  // namespace pelorin::ui::recording
