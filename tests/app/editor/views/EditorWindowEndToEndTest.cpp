// The editor window end to end on a real display: a recording made by the
// project's writer opens as the first clip, is split, both parts trimmed and
// swapped, an image laid over it, and the export written through the real
// pipeline from the window's export action; the file is then probed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include "EditorViewModel.h"
#include "EditorWindowController.h"
#include "TimelineStripModel.h"
#include "VideoCompositor.h"
#include "queue/QtMainQueue.h"
#include "../support/Eventually.h"
#include "../support/MovieFixture.h"
#include "../../../platform/media/support/MediaProbe.h"
#include "../../../platform/support/SpinEventLoop.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_EditorPlugin)

using namespace pelorin::editor;
using namespace pelorin::editor::test;

namespace {

// Four seconds at 30 frames per second: red for the first two, blue after.
void halves(QImage& image, int frame) { image.fill(frame < 60 ? Qt::red : Qt::blue); }

struct EditorWindowTest : ::testing::Test {
  QTemporaryDir dir;
  pelorin::QtMainQueue queue;
  QList<QUrl> revealed;
  std::optional<QUrl> exportFile;
  int closes = 0;
  bool windowGoneWhenClosing = false;
  std::unique_ptr<EditorWindowController> controller;

  QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }
  void SetUp() override {
    writeMovie(dir.filePath("take.mp4").toStdString(), {.frames = 120, .fps = 30, .tone = true, .paint = halves});
    QImage logo(200, 100, QImage::Format_ARGB32);
    logo.fill(Qt::green);
    logo.save(dir.filePath("logo.png"));
    EditorDialogs dialogs;
    dialogs.chooseImages = [this] { return QList<QUrl>{url("logo.png")}; };
    dialogs.chooseExportFile = [this](const QString&, const EditorDialogs::ExportRefusal&) { return exportFile; };
    dialogs.reveal = [this](const QUrl& file) { revealed << file; };
    controller = std::make_unique<EditorWindowController>(url("take.mp4"), queue, [this] {
      ++closes;
      windowGoneWhenClosing = controller->window() == nullptr;
    }, dialogs);
  }
  // A closed window's view is deleted later, and its clean-up reaches this
  // test's main queue: delete it now, while the queue still exists, rather
  // than during the next test.
  void TearDown() override {
    controller.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TimelineStripModel* strip() const {
    auto* item = controller->window()->rootObject()->findChild<QQuickItem*>("timelineStrip");
    return item ? item->property("model").value<TimelineStripModel*>() : nullptr;
  }
  QString id(std::size_t i) const {
    return controller->viewModel()->timeline()->clips().at(i).id.toString(QUuid::WithoutBraces);
  }
};

}  // namespace

TEST_F(EditorWindowTest, OpensSizedAndTitledWithTheRecordingAsItsOnlyClip) {
  controller->show();
  QQuickView* window = controller->window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->rootObject()) << "the editor view did not load";
  EXPECT_EQ(window->title(), "Pelorin - Editor de video");
  EXPECT_EQ(window->size(), QSize(1100, 700));
  EXPECT_EQ(window->minimumSize(), QSize(900, 600));
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return controller->viewModel()->compositionVersion() == 1; }));
  EXPECT_EQ(controller->viewModel()->timeline()->clips().size(), 1u);
  // Showing again fronts the same window.
  controller->show();
  EXPECT_EQ(controller->window(), window);
  // Closing forgets the window before telling the creator.
  window->close();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(windowGoneWhenClosing);
  EXPECT_EQ(controller->window(), nullptr);
}

TEST_F(EditorWindowTest, SplitTrimSwapOverlayAndExport) {
  controller->show();
  EditorViewModel* editor = controller->viewModel();
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return editor->compositionVersion() == 1; }));
  TimelineStripModel* timelineStrip = strip();
  ASSERT_TRUE(timelineStrip);
  const double pps = timelineStrip->pixelsPerSecond();
  ASSERT_GT(pps, 0);

  // Split at 2 s: the red part and the blue part.
  timelineStrip->seekToLocation(2.0 * pps);
  ASSERT_TRUE(timelineStrip->canSplit());
  timelineStrip->splitAtPlayhead();
  ASSERT_EQ(editor->timeline()->clips().size(), 2u);
  // Trim half a second off the red part's start and the blue part's end.
  const double frozen = timelineStrip->pixelsPerSecond();
  timelineStrip->trimDragChanged(id(0), TimelineStripModel::Leading, 0.5 * frozen, frozen);
  timelineStrip->trimDragEnded();
  timelineStrip->trimDragChanged(id(1), TimelineStripModel::Trailing, -0.5 * frozen, frozen);
  timelineStrip->trimDragEnded();
  // Drag the blue part before the red one.
  const QString blue = id(1);
  const double step = std::max(timelineStrip->pixelsPerSecond() * 1.5, 40.0) + 4;
  timelineStrip->reorderDragChanged(blue, -(step / 2 + 1), timelineStrip->pixelsPerSecond());
  timelineStrip->reorderDragEnded();
  ASSERT_EQ(id(0), blue);
  EXPECT_NEAR(editor->timeline()->totalDuration(), 3.0, 1e-9);
  EXPECT_NEAR(editor->player()->duration(), 3.0, 1e-9);

  // An image over the video and a styled frame.
  editor->addImageOverlays();
  ASSERT_EQ(editor->timeline()->overlays().size(), 1u);
  editor->settings()->setBackgroundType(BackgroundType::solidColor);
  editor->settings()->setSolidColor(srgb(0.95, 0.8, 0.2));
  editor->settings()->setPadding(20);
  editor->settings()->setCornerRadius(0);
  editor->settings()->setShadowEnabled(false);

  exportFile = url("edited.mp4");
  QSignalSpy finished(editor, &EditorViewModel::exportFinished);
  editor->exportVideo();
  ASSERT_TRUE(finished.wait(60000)) << editor->exportError().toStdString();
  ASSERT_EQ(revealed, QList<QUrl>{url("edited.mp4")});

  const auto out = dir.filePath("edited.mp4").toStdString();
  const auto probe = pelorin::media::test::ffprobe(out);
  ASSERT_FALSE(probe.is_null());
  double videoSeconds = -1;
  for (const auto& stream : probe["streams"])
    if (stream["codec_type"] == "video") {
      videoSeconds = std::stod(stream["duration"].get<std::string>());
      EXPECT_EQ(stream["width"], 200);
      EXPECT_EQ(stream["height"], 160);
    }
  EXPECT_NEAR(videoSeconds, 3.0, 1.0 / 30);
  // The blue part first, the red part after; the overlay in the middle, the
  // chosen colour in the padding.
  const QImage early = frameAt(out, 0.5);
  const QImage late = frameAt(out, 2.0);
  EXPECT_TRUE(nearColor(early.pixelColor(40, 80), Qt::blue));
  EXPECT_TRUE(nearColor(late.pixelColor(40, 80), Qt::red));
  EXPECT_TRUE(nearColor(early.pixelColor(100, 80), Qt::green));
  EXPECT_TRUE(nearColor(early.pixelColor(5, 5), QColor::fromRgbF(0.95f, 0.8f, 0.2f)));
}

TEST_F(EditorWindowTest, TwoEditorsKeepTheirOwnTimelinesAndClosingOneMidExportWaitsForNothing) {
  writeMovie(dir.filePath("portrait.mp4").toStdString(), {.width = 90, .height = 160, .frames = 30, .tone = false});
  EditorDialogs dialogs;
  dialogs.chooseExportFile = [this](const QString&, const EditorDialogs::ExportRefusal&) { return exportFile; };
  dialogs.reveal = [this](const QUrl& file) { revealed << file; };
  EditorWindowController second(url("portrait.mp4"), queue, {}, dialogs);
  controller->show();
  second.show();
  EditorViewModel* first = controller->viewModel();
  EditorViewModel* other = second.viewModel();
  ASSERT_TRUE(eventually([&] { return first->compositionVersion() == 1 && other->compositionVersion() == 1; }));
  EXPECT_EQ(first->timeline()->clips().at(0).url, url("take.mp4"));
  EXPECT_EQ(other->timeline()->clips().at(0).url, url("portrait.mp4"));

  // The portrait video's area is portrait at once, with nothing else changed.
  EXPECT_NEAR(other->videoAspect(), 0.5625, 1e-9);
  auto* playerView = second.window()->rootObject()->findChild<QQuickItem*>("playerView");
  ASSERT_TRUE(playerView);
  ASSERT_GT(playerView->height(), 0);
  EXPECT_NEAR(playerView->width() / playerView->height(), 0.5625, 0.01);

  // The first editor's export is held at its start, its file made.
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    Hold() {
      pelorin::editor::setExportStartHook([this] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return released; });
      });
    }
    ~Hold() {
      release();
      pelorin::editor::setExportStartHook({});
    }
    bool release() {
      {
        std::lock_guard lock(mutex);
        released = true;
      }
      changed.notify_all();
      return true;
    }
  } hold;
  const auto releaseExport = [&] { return hold.release(); };
  exportFile = url("closed.mp4");
  first->exportVideo();
  ASSERT_TRUE(first->compositor()->isExporting());
  const auto partials = [&] { return QDir(dir.path()).entryList({"*.partial.mp4"}, QDir::Files | QDir::Hidden); };
  ASSERT_TRUE(eventually([&] { return !partials().isEmpty(); }));

  // Should closing wait for the export, a watchdog frees it after a minute and
  // says so.
  std::atomic<bool> watchdogFired{false};
  std::mutex mutex;
  std::condition_variable done;
  bool closed = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return closed; })) {
      watchdogFired = true;
      while (!releaseExport()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  controller->window()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  {
    std::lock_guard lock(mutex);
    closed = true;
  }
  done.notify_all();
  watchdog.join();
  EXPECT_FALSE(watchdogFired) << "closing the window waited for its export";
  EXPECT_EQ(controller->window(), nullptr);

  // The export, freed, finds itself cancelled and takes its file with it.
  ASSERT_TRUE(eventually(releaseExport));
  ASSERT_TRUE(cancelAllExports(std::chrono::seconds(60)));
  EXPECT_TRUE(partials().isEmpty()) << partials().join(", ").toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("closed.mp4")));

  // The other editor is untouched and exports as before.
  ASSERT_TRUE(second.window());
  EXPECT_EQ(other->timeline()->clips().size(), 1u);
  exportFile = url("portrait-out.mp4");
  QSignalSpy finished(other, &EditorViewModel::exportFinished);
  other->exportVideo();
  ASSERT_TRUE(finished.wait(60000)) << other->exportError().toStdString();
  EXPECT_EQ(revealed, QList<QUrl>{url("portrait-out.mp4")});
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
