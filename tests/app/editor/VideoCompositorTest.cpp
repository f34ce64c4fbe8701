// Exports end to end: real movies in, a real MPEG-4 out, read back with the
// project's reader and checked with ffprobe.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "ClipLoader.h"
#include "CursorTrack.h"
#include "VideoCompositor.h"
#include "support/MovieFixture.h"
#include "../../platform/media/support/MediaProbe.h"
#include "../../platform/support/SpinEventLoop.h"

using namespace pelorin::editor;
using namespace pelorin::editor::test;
namespace fs = std::filesystem;

namespace {
void quadrants(QImage& image, int) {
  const int w = image.width() / 2, h = image.height() / 2;
  QPainter p(&image);
  p.fillRect(0, 0, w, h, Qt::red);
  p.fillRect(w, 0, w, h, Qt::green);
  p.fillRect(0, h, w, h, Qt::blue);
  p.fillRect(w, h, w, h, Qt::yellow);
}

struct VideoCompositorTest : ::testing::Test {
  QTemporaryDir dir;
  ExportSettings settings;
  VideoCompositor compositor;

  fs::path file(const QString& name) const { return dir.filePath(name).toStdString(); }
  VideoClip clip(const QString& name) const {
    auto loaded = loadClipNow(QUrl::fromLocalFile(dir.filePath(name)));
    EXPECT_TRUE(loaded);
    return *loaded;
  }
  void plainLook() {
    settings.setPadding(0);
    settings.setShadowEnabled(false);
    settings.setCornerRadius(0);
    settings.setFramerate(VideoFramerate::fps30);
  }
  // Runs an export to the end; the error text when it fails.
  QString run(std::vector<VideoClip> clips, const QString& out, std::vector<ImageOverlay> overlays = {}) {
    auto future = compositor.exportTimeline(std::move(clips), std::move(overlays), dir.filePath(out), &settings);
    if (!pelorin::test::spinUntil([&] { return future.isFinished() && !compositor.isExporting(); }))
      return "the export did not end";
    try {
      future.waitForFinished();
      return {};
    } catch (const std::exception& error) {
      return QString::fromUtf8(error.what());
    }
  }
  QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};
}  // namespace

TEST_F(VideoCompositorTest, TwoTrimmedClipsInOrderWithSoundAndZoomFollowingTheCursor) {
  writeMovie(file("a.mp4"), {.frames = 60, .paint = quadrants});
  writeMovie(file("b.mp4"), {.frames = 60, .paint = [](QImage& i, int) { i.fill(Qt::magenta); }});
  // The cursor sat in the bottom-left quadrant of a.mp4 for the whole take:
  // a quarter of the width from the left, three quarters of the height down.
  pelorin::recording::CursorTrack track{{{0, 0.25, 0.75}, {2, 0.25, 0.75}}, {}};
  track.write(pelorin::recording::cursorSidecarPath(file("a.mp4")));
  VideoClip a = clip("a.mp4");
  a.trimStart = pelorin::media::MediaTime{15, 30};
  a.trimEnd = pelorin::media::MediaTime{45, 30};
  VideoClip b = clip("b.mp4");
  b.trimEnd = pelorin::media::MediaTime{30, 30};
  plainLook();
  settings.setAutoZoomEnabled(true);
  settings.setAutoZoomLevel(2);

  ASSERT_EQ(run({a, b}, "out.mp4"), "");
  EXPECT_EQ(compositor.progress(), 1);
  EXPECT_FALSE(compositor.isExporting());

  const auto probe = pelorin::media::test::ffprobe(file("out.mp4"));
  ASSERT_FALSE(probe.is_null());
  EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 2.0, 1.0 / 30 + 0.03);
  bool hasAudio = false;
  for (const auto& stream : probe["streams"]) {
    if (stream["codec_type"] == "audio") hasAudio = true;
    if (stream["codec_type"] == "video") {
      EXPECT_EQ(stream["width"], 160);
      EXPECT_EQ(stream["height"], 120);
      EXPECT_EQ(stream["codec_name"], "h264");
    }
  }
  EXPECT_TRUE(hasAudio);
  // Zoomed twice toward the bottom-left quadrant: the frame's centre is blue
  // (taking x for y would show the green top-right one).
  EXPECT_TRUE(nearColor(frameAt(file("out.mp4"), 0.5).pixelColor(80, 60), Qt::blue));
  EXPECT_TRUE(nearColor(frameAt(file("out.mp4"), 1.5).pixelColor(80, 60), Qt::magenta));
}

TEST_F(VideoCompositorTest, WithoutASidecarTheFramesAreNotZoomed) {
  writeMovie(file("a.mp4"), {.frames = 15, .tone = false, .paint = quadrants});
  plainLook();
  settings.setAutoZoomEnabled(true);
  ASSERT_EQ(run({clip("a.mp4")}, "out.mp4"), "");
  const QImage frame = frameAt(file("out.mp4"), 0.1);
  EXPECT_TRUE(nearColor(frame.pixelColor(20, 20), Qt::red));
  EXPECT_TRUE(nearColor(frame.pixelColor(140, 100), Qt::yellow));
  bool hasAudio = false;
  for (const auto& stream : pelorin::media::test::ffprobe(file("out.mp4"))["streams"]) {
    hasAudio = hasAudio || stream["codec_type"] == "audio";
  }
  EXPECT_FALSE(hasAudio);
}

TEST_F(VideoCompositorTest, OddCanvasesAndHevcDecodeAtTheirExactSize) {
  writeMovie(file("a.mp4"), {.width = 160, .height = 90, .frames = 10, .tone = false});
  settings.setPadding(12.5);  // twice is 25: a 185 × 115 canvas
  for (auto codec : {VideoCodec::h264, VideoCodec::h265}) {
    SCOPED_TRACE(rawValue(codec).toStdString());
    settings.setCodec(codec);
    ASSERT_EQ(run({clip("a.mp4")}, "odd.mp4"), "");
    const auto probe = pelorin::media::test::ffprobe(file("odd.mp4"));
    ASSERT_FALSE(probe.is_null());
    EXPECT_EQ(probe["streams"][0]["width"], 185);
    EXPECT_EQ(probe["streams"][0]["height"], 115);
    EXPECT_EQ(probe["streams"][0]["codec_name"], codec == VideoCodec::h264 ? "h264" : "hevc");
    EXPECT_EQ(frameAt(file("odd.mp4"), 0).size(), QSize(185, 115));
  }
}

TEST_F(VideoCompositorTest, RefusesToOverwriteASourceAndLeavesItIntact) {
  writeMovie(file("a.mp4"), {.frames = 10, .tone = false});
  const auto before = fs::file_size(file("a.mp4"));
  EXPECT_EQ(run({clip("a.mp4")}, "a.mp4"), "No se puede exportar sobre uno de los archivos de origen");
  EXPECT_EQ(fs::file_size(file("a.mp4")), before);
  EXPECT_TRUE(clip("a.mp4").assetDuration.isValid());

  settings.setBackgroundType(BackgroundType::image);
  settings.setBackgroundImageURL(QUrl::fromLocalFile(dir.filePath("bg.png")));
  EXPECT_NE(run({clip("a.mp4")}, "bg.png"), "");
}

TEST_F(VideoCompositorTest, AFailureLeavesNoFileBehindAndReplacesNothing) {
  writeMovie(file("a.mp4"), {.frames = 10, .tone = false});
  VideoClip gone = clip("a.mp4");
  gone.url = QUrl::fromLocalFile(dir.filePath("vanished.mp4"));
  std::FILE* old = std::fopen(file("out.mp4").c_str(), "w");
  std::fputs("an earlier export", old);
  std::fclose(old);
  EXPECT_NE(run({gone}, "out.mp4"), "");
  EXPECT_EQ(entries(), QStringList({"a.mp4", "out.mp4"}));
  EXPECT_EQ(fs::file_size(file("out.mp4")), std::string("an earlier export").size());
  EXPECT_FALSE(compositor.isExporting());
}

TEST_F(VideoCompositorTest, NoClipsAndNoPictureAreErrorsBeforeAnythingStarts) {
  EXPECT_EQ(run({}, "out.mp4"), "No hay clips para exportar");
  EXPECT_FALSE(compositor.isExporting());
  EXPECT_EQ(compositor.progress(), 0);
  writeMovie(file("a.mp4"), {.frames = 10, .tone = false});
  VideoClip flat = clip("a.mp4");
  flat.naturalSize = QSizeF(0, 120);
  EXPECT_EQ(run({flat}, "out.mp4"), "El primer clip no tiene imagen");
  EXPECT_FALSE(fs::exists(file("out.mp4")));
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
