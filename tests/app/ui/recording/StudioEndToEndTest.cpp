// The Studio from end to end on a private X server: open it, switch the
// recording panel to the screen, press "Grabar", record three seconds of
// the display with a tone playing, press "Detener"; the finished MP4 is
// filed with its duration, the list shows it, and the editor is asked to
// open it. The controls panel is on screen during the take only. Opened
// again, the Studio offers what came on screen and dims what was deleted.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QTest>

#include "AudioSources.h"
#include "QuickItemClicks.h"
#include "RecorderTestSupport.h"
#include "RecordingPanelModel.h"
#include "RecordingStandIns.h"
#include "StudioWindowController.h"
#include "TestWindow.h"
#include "VideoExporter.h"

namespace pelorin::ui::recording {
namespace {

using pelorin::recording::test::waitUntil;
using namespace std::chrono_literals;

using views_test::child;
using views_test::click;

TEST(StudioEndToEndTest, RecordTheScreenFromTheStudioAndOpenTheTakeInTheEditor) {
  // What an application plays: a 440 Hz tone.
  auto tone = std::make_shared<pelorin::recording::test::ToneSource>(0.2f, 440);
  capture::setSystemAudioSource(tone);
  // The Studio keeps its engine for the program's lifetime: so do these.
  auto* objects = new gallery::RecordingObjects(nullptr);
  objects->screen->setHostClock(capture::hostTimeNanosNow);
  objects->screen->setWriterFactory([] { return std::make_shared<pelorin::recording::VideoExporter>(); });
  std::vector<QUrl> editorOpened;
  // The application shell's wiring: file the take with its duration, then
  // open the editor on it.
  objects->screen->onRecordingFinished = [&, objects](const QUrl& url) {
    objects->history->addVideo(url, objects->screen->duration());
    editorOpened.push_back(url);
  };

  QQuickView& window = StudioWindowController::show(objects).window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QQuickItem* root = window.rootObject();
  QQuickItem* view = child(root, "recordingView");
  ASSERT_NE(view, nullptr);
  click(window, child(child(view, "modePicker"), "segment1"));
  ASSERT_EQ(view->property("mode").toString(), "Pantalla");
  QQuickItem* screenPanel = child(view, "screenPanel");
  ASSERT_TRUE(waitUntil([&] { return objects->screen->hasPermission(); }));

  auto* model = view->property("model").value<RecordingPanelModel*>();
  ASSERT_NE(model, nullptr);
  const auto pressed = std::chrono::steady_clock::now();
  click(window, child(screenPanel, "recordButton"));
  ASSERT_TRUE(waitUntil([&] { return objects->screen->isRecording() && !model->busy(); }));
  ASSERT_NE(model->controlsPanel(), nullptr);
  EXPECT_TRUE(model->controlsPanel()->isShown());

  ASSERT_TRUE(waitUntil([&] { return objects->screen->duration() >= 3.0; }, 60s));
  ASSERT_TRUE(waitUntil([&] { return child(screenPanel, "recordingControls")->isVisible(); }));
  click(window, child(child(screenPanel, "recordingControls"), "stopButton"));
  ASSERT_TRUE(waitUntil([&] { return !objects->screen->isRecording() && !model->busy(); }, 60s));
  // The take lasted no longer than from "Grabar" to the end of its stop,
  // however long a loaded machine took between the two.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  EXPECT_EQ(model->controlsPanel(), nullptr);

  const QUrl take = QUrl::fromLocalFile(objects->folder.filePath("take.mp4"));
  ASSERT_EQ(objects->history->entryCount(), 1);
  EXPECT_EQ(objects->history->entries()[0].url, take);
  EXPECT_GE(objects->history->entries()[0].duration, 3.0);
  EXPECT_LE(objects->history->entries()[0].duration, wall);
  EXPECT_GT(QFileInfo(take.toLocalFile()).size(), 10'000);
  EXPECT_EQ(editorOpened, std::vector<QUrl>{take});

  QQuickItem* history = child(root, "historyView");
  ASSERT_TRUE(waitUntil([&] { return child(history, "row0") != nullptr; }));
  EXPECT_EQ(child(child(history, "row0"), "name")->property("text").toString(), "take.mp4");
  EXPECT_EQ(child(child(history, "row0"), "duration")->property("text").toString(), "0:03");

  objects->screen->onRecordingFinished = nullptr;
  capture::setSystemAudioSource(nullptr);
  window.close();
}

// The Studio closed and opened again, as a user does: a window opened
// meanwhile is offered as a source, and a recording deleted meanwhile is
// dimmed; one deleted while another window had the focus is dimmed when the
// Studio comes back to the front.
TEST(StudioEndToEndTest, TheStudioOpenedAgainOffersNewWindowsAndDimsDeletedRecordings) {
  // The Studio keeps the engine of its first show, from this test or another.
  QQuickView& window = StudioWindowController::show(new gallery::RecordingObjects(nullptr)).window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QQuickItem* root = window.rootObject();
  auto* objects = qobject_cast<gallery::RecordingObjects*>(root->property("audioEngine").value<QObject*>());
  ASSERT_NE(objects, nullptr);
  auto* model = child(root, "recordingView")->property("model").value<RecordingPanelModel*>();
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(waitUntil([&] { return objects->screen->hasPermission(); }));
  const auto offers = [&](const QString& title) {
    for (const QVariant& item : model->sourceItems())
      if (item.toMap().value("title").toString().contains(title)) return true;
    return false;
  };
  const auto keep = [&](const char* name) {
    const QUrl url = QUrl::fromLocalFile(objects->folder.filePath(name));
    QFile(url.toLocalFile()).open(QIODevice::WriteOnly);
    objects->history->addVideo(url, 5);
    return url;
  };
  QQuickItem* history = child(root, "historyView");
  const auto firstRowOpacity = [&] {
    QQuickItem* row = child(history, "row0");
    return row ? row->opacity() : -1.0;
  };
  const QUrl first = keep("primera.mp4");
  ASSERT_TRUE(waitUntil([&] { return firstRowOpacity() == 1.0; }));
  EXPECT_FALSE(offers("Ventana nueva"));

  window.close();
  ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
  pelorin::testing::TestWindow opened(200, 200, 640, 480, {{640, 0x336699}}, "Ventana nueva", "nueva", "Nueva");
  ASSERT_TRUE(QFile::remove(first.toLocalFile()));
  StudioWindowController::show(objects);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(waitUntil([&] { return offers("Ventana nueva"); }, 10s)) << "the sources were not fetched again";
  EXPECT_TRUE(waitUntil([&] { return firstRowOpacity() == 0.4; })) << "the deleted recording is not dimmed";

  const QUrl second = keep("segunda.mp4");
  ASSERT_TRUE(waitUntil([&] { return firstRowOpacity() == 1.0; }));  // the new entry comes first
  window.requestActivate();
  ASSERT_TRUE(waitUntil([&] { return window.isActive(); }));
  QWindow elsewhere;
  elsewhere.setGeometry(900, 100, 300, 200);
  elsewhere.show();
  elsewhere.requestActivate();
  ASSERT_TRUE(waitUntil([&] { return elsewhere.isActive() && !window.isActive(); }));
  ASSERT_TRUE(QFile::remove(second.toLocalFile()));
  window.requestActivate();
  ASSERT_TRUE(waitUntil([&] { return window.isActive(); }));
  EXPECT_TRUE(waitUntil([&] { return firstRowOpacity() == 0.4; })) << "not dimmed when the Studio came back to the front";
  window.close();
}

}  // namespace
}  // namespace pelorin::ui::recording
