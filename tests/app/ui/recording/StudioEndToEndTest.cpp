// The Studio from end to end on a private X server: open it, switch the
// recording panel to the screen, press "Grabar", record three seconds of
// the display with a tone playing, press "Detener"; the finished MP4 is
// filed with its duration, the list shows it, and the editor is asked to
// open it. The controls panel is on screen during the take only.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QQuickItem>
#include <QTest>

#include "AudioSources.h"
#include "RecorderTestSupport.h"
#include "RecordingPanelModel.h"
#include "RecordingStandIns.h"
#include "StudioWindowController.h"
#include "VideoExporter.h"

namespace pelorin::ui::recording {
namespace {

using pelorin::recording::test::waitUntil;
using namespace std::chrono_literals;


// By object name among the visual children, as Quick Test's findChild does.
QQuickItem* child(QQuickItem* parent, const char* name) {
  if (!parent) return nullptr;
  for (QQuickItem* item : parent->childItems()) {
    if (item->objectName() == QLatin1String(name)) return item;
    if (QQuickItem* found = child(item, name)) return found;
  }
  return nullptr;
}

void click(QQuickWindow& window, QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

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
  click(window, child(screenPanel, "recordButton"));
  ASSERT_TRUE(waitUntil([&] { return objects->screen->isRecording() && !model->busy(); }));
  ASSERT_NE(model->controlsPanel(), nullptr);
  EXPECT_TRUE(model->controlsPanel()->isShown());

  ASSERT_TRUE(waitUntil([&] { return objects->screen->duration() >= 3.0; }, 10s));
  ASSERT_TRUE(waitUntil([&] { return child(screenPanel, "recordingControls")->isVisible(); }));
  click(window, child(child(screenPanel, "recordingControls"), "stopButton"));
  ASSERT_TRUE(waitUntil([&] { return !objects->screen->isRecording() && !model->busy(); }, 10s));
  EXPECT_EQ(model->controlsPanel(), nullptr);

  const QUrl take = QUrl::fromLocalFile(objects->folder.filePath("take.mp4"));
  ASSERT_EQ(objects->history->entryCount(), 1);
  EXPECT_EQ(objects->history->entries()[0].url, take);
  EXPECT_GE(objects->history->entries()[0].duration, 3.0);
  EXPECT_LT(objects->history->entries()[0].duration, 4.0);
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

}  // namespace
}  // namespace pelorin::ui::recording
