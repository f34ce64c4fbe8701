// Exports end to end: real movies in, a real MPEG-4 out, read back with the
// project's reader and checked with ffprobe.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <memory>

#include "ClipLoader.h"
#include "CursorTrack.h"
#include "MediaReadback.h"
#include "PartialExportFile.h"
#include "VideoCompositor.h"
#include "support/Eventually.h"
#include "support/HeldExports.h"
#include "support/MovieFixture.h"
#include "../../platform/media/support/MediaProbe.h"
#include "../../platform/support/SpinEventLoop.h"

using namespace pelorin::editor;
using namespace pelorin::editor::test;

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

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

// Video frames ffmpeg decodes from the file; -1 when it cannot read it.
int decodableFrames(const fs::path& file) {
  try {
    return std::stoi(pelorin::media::test::runCapture(
        "ffprobe -v quiet -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
        pelorin::media::test::shellQuote(file.string())));
  } catch (const std::exception&) {
    return -1;
  }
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

TEST_F(VideoCompositorTest, EveryCanvasIsEncodedAsEven420HighOrMain) {
  // Players, browsers and phones play 4:2:0 in the High (H.264) and Main
  // (H.265) profiles; odd sides would force 4:4:4.
  writeMovie(file("small.mp4"), {.width = 160, .height = 90, .frames = 3, .tone = false});
  writeMovie(file("laptop.mp4"), {.width = 1366, .height = 768, .frames = 2, .tone = false});
  struct Case {
    const char* movie;
    ExportResolution resolution;
    double padding;
    VideoCodec codec;
    int width, height;
  } cases[] = {
      {"small.mp4", ExportResolution::native, 0, VideoCodec::h264, 160, 90},
      {"small.mp4", ExportResolution::native, 0.5, VideoCodec::h264, 160, 90},      // twice is 1
      {"small.mp4", ExportResolution::native, 12.5, VideoCodec::h264, 184, 114},    // twice is 25
      {"small.mp4", ExportResolution::native, 12.5, VideoCodec::h265, 184, 114},
      {"small.mp4", ExportResolution::native, 59.6, VideoCodec::h264, 278, 208},    // twice is 119
      {"small.mp4", ExportResolution::native, 120, VideoCodec::h265, 400, 330},
      {"laptop.mp4", ExportResolution::p1080, 0, VideoCodec::h264, 1920, 1080},     // 1920 × 1079 output
      {"laptop.mp4", ExportResolution::p1080, 0, VideoCodec::h265, 1920, 1080},
      {"laptop.mp4", ExportResolution::p1080, 59.6, VideoCodec::h264, 2038, 1198},
  };
  settings.setShadowEnabled(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.movie) + " padding " + std::to_string(c.padding) + " " + rawValue(c.codec).toStdString());
    settings.setResolution(c.resolution);
    settings.setPadding(c.padding);
    settings.setCodec(c.codec);
    ASSERT_EQ(run({clip(c.movie)}, "out.mp4"), "");
    const auto probe = pelorin::media::test::runCapture(
        "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile,pix_fmt,width,height -of json " +
        pelorin::media::test::shellQuote(file("out.mp4").string()));
    const auto stream = nlohmann::json::parse(probe, nullptr, false)["streams"][0];
    ASSERT_TRUE(stream.is_object()) << probe;
    EXPECT_EQ(stream["width"], c.width);
    EXPECT_EQ(stream["height"], c.height);
    EXPECT_EQ(stream["pix_fmt"], "yuv420p");
    EXPECT_EQ(stream["codec_name"], c.codec == VideoCodec::h264 ? "h264" : "hevc");
    EXPECT_EQ(stream["profile"], c.codec == VideoCodec::h264 ? "High" : "Main");
    EXPECT_EQ(frameAt(file("out.mp4"), 0).size(), QSize(c.width, c.height));
  }
}

TEST_F(VideoCompositorTest, EveryFrameLastsUntilTheNextAndTheLastUntilTheTimelinesEnd) {
  writeMovie(file("a.mp4"), {.frames = 60, .tone = false});
  plainLook();
  struct Case {
    int trimEndFrames;  // at 600 per second
    double seconds;
  } cases[] = {
      {600 * 60 / 30, 2.0},  // the whole movie
      {600 / 30, 1.0 / 30},  // a single frame
      {30, 0.05},            // a frame and a half: the second frame is cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    VideoClip a = clip("a.mp4");
    a.trimEnd = pelorin::media::MediaTime{c.trimEndFrames, 600};
    ASSERT_EQ(run({a}, "out.mp4"), "");
    const auto probe = nlohmann::json::parse(
        pelorin::media::test::runCapture(
            "ffprobe -v error -select_streams v:0 -show_entries stream=duration:format=duration -of json " +
            pelorin::media::test::shellQuote(file("out.mp4").string())),
        nullptr, false);
    ASSERT_TRUE(probe.is_object());
    EXPECT_NEAR(std::stod(probe["streams"][0]["duration"].get<std::string>()), c.seconds, 0.001) << probe.dump();
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), c.seconds, 0.001) << probe.dump();
  }
}

// A clip whose file stops before the end its index promised (the file cut
// in half after the clip was loaded) is simply shorter in the movie: no
// frozen last picture, and the next clip, sound and picture, follows at once.
TEST_F(VideoCompositorTest, AClipWhoseFileStopsEarlyIsShorterNotPadded) {
  using pelorin::media::test::runCapture;
  using pelorin::media::test::shellQuote;
  // The index first, so that what is cut off is media the index still lists.
  runCapture("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 "
             "-t 4 -c:v libx264 -g 15 -c:a aac -movflags +faststart -y " + shellQuote(file("cut.mp4").string()));
  writeMovie(file("next.mp4"), {.frames = 30, .tone = true, .paint = [](QImage& i, int) { i.fill(Qt::magenta); }});
  VideoClip cut = clip("cut.mp4");
  ASSERT_NEAR(cut.trimEnd.seconds(), 4.0, 0.05);
  fs::resize_file(file("cut.mp4"), fs::file_size(file("cut.mp4")) / 2);
  const auto plays = pelorin::media::playableLength(file("cut.mp4"));
  ASSERT_TRUE(plays);
  ASSERT_LT(plays->seconds(), 3.0) << "half the file should hold less than its index promises";
  plainLook();
  ASSERT_EQ(run({cut, clip("next.mp4")}, "out.mp4"), "");
  const auto probe = nlohmann::json::parse(
      runCapture("ffprobe -v error -show_entries stream=codec_type,duration:format=duration -of json " +
                 shellQuote(file("out.mp4").string())),
      nullptr, false);
  ASSERT_TRUE(probe.is_object());
  const double expected = plays->seconds() + 1.0;
  EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), expected, 0.1) << probe.dump();
  for (const auto& stream : probe["streams"])
    EXPECT_NEAR(std::stod(stream["duration"].get<std::string>()), expected, 0.1) << stream.dump();
  // Half a second into the next clip the picture is its magenta.
  const std::string pixel = runCapture("ffmpeg -v error -i " + shellQuote(file("out.mp4").string()) + " -ss " +
                                       std::to_string(plays->seconds() + 0.5) +
                                       " -frames:v 1 -vf crop=2:2:80:60,scale=1:1 -f rawvideo -pix_fmt rgb24 - 2>&1");
  ASSERT_EQ(pixel.size(), 3u) << pixel;
  EXPECT_GT(static_cast<unsigned char>(pixel[0]), 200);
  EXPECT_LT(static_cast<unsigned char>(pixel[1]), 60);
  EXPECT_GT(static_cast<unsigned char>(pixel[2]), 200);
}

// While an export runs its file is taken: a second export to it, from
// another editor, is refused with a message, and the first one's movie is
// what the file holds. Once that export ended the name is free again.
TEST_F(VideoCompositorTest, ASecondExportToAFileBeingWrittenIsRefused) {
  writeMovie(file("a.mp4"), {.frames = 10, .tone = false});
  writeMovie(file("b.mp4"), {.frames = 20, .tone = false});
  plainLook();
  HeldExports hold;
  auto first = compositor.exportTimeline({clip("a.mp4")}, {}, dir.filePath("same.mp4"), &settings);
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return hold.held() == 1; }));
  VideoCompositor second;
  // Another spelling of the same folder names the same file.
  const QString sameFolderAgain = dir.path() + "/./same.mp4";
  auto refused = second.exportTimeline({clip("b.mp4")}, {}, sameFolderAgain, &settings);
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return refused.isFinished(); }));
  EXPECT_THROW(refused.waitForFinished(), CompositorFailure);
  EXPECT_FALSE(second.isExporting());
  hold.release();
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return first.isFinished() && !compositor.isExporting(); }));
  EXPECT_NO_THROW(first.waitForFinished());
  EXPECT_EQ(decodableFrames(file("same.mp4")), 10) << "the first export's movie";

  VideoCompositor later;
  auto again = later.exportTimeline({clip("b.mp4")}, {}, dir.filePath("same.mp4"), &settings);
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return again.isFinished() && !later.isExporting(); }));
  EXPECT_NO_THROW(again.waitForFinished());
  EXPECT_EQ(decodableFrames(file("same.mp4")), 20) << "replaced once the name was free";
  try {
    refused.waitForFinished();
  } catch (const CompositorFailure& failure) {
    EXPECT_EQ(failure.error(), CompositorError::destinationInUse);
    EXPECT_STREQ(failure.what(), "Otra exportación está escribiendo ese archivo. Elige otro nombre o espera a que termine");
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

TEST_F(VideoCompositorTest, AClosedEditorsExportIsCancelledAndLeavesNoFile) {
  // Long enough that the export is still running when its compositor goes.
  writeMovie(file("long.mp4"), {.frames = 3000, .tone = true});
  plainLook();
  auto owner = std::make_unique<VideoCompositor>();
  auto future = owner->exportTimeline({clip("long.mp4")}, {}, dir.filePath("out.mp4"), &settings);
  ASSERT_TRUE(eventually([&] { return owner->progress() > 0; }));
  owner.reset();  // what closing the editor window does
  ASSERT_TRUE(eventually([&] { return future.isFinished(); }));
  EXPECT_THROW(future.waitForFinished(), CompositorFailure);
  EXPECT_EQ(entries(), QStringList({"long.mp4"}));
}

TEST_F(VideoCompositorTest, TheProgramsEndCancelsEveryExportAndRemovesTheirFiles) {
  writeMovie(file("long.mp4"), {.frames = 3000, .tone = true});
  plainLook();
  VideoCompositor other;
  auto first = compositor.exportTimeline({clip("long.mp4")}, {}, dir.filePath("first.mp4"), &settings);
  auto second = other.exportTimeline({clip("long.mp4")}, {}, dir.filePath("second.mp4"), &settings);
  ASSERT_TRUE(eventually([&] { return compositor.progress() > 0 && other.progress() > 0; }));
  ASSERT_TRUE(cancelAllExports(std::chrono::seconds(60)));
  for (auto* future : {&first, &second}) {
    ASSERT_TRUE(future->isFinished());
    try {
      future->waitForFinished();
      ADD_FAILURE() << "the export ran to its end";
    } catch (const CompositorFailure& failure) {
      EXPECT_EQ(failure.error(), CompositorError::cancelled);
      EXPECT_STREQ(failure.what(), "Exportación cancelada");
    }
  }
  EXPECT_EQ(entries(), QStringList({"long.mp4"}));
  EXPECT_LT(compositor.progress(), 1);
  // Both compositors take new exports afterwards.
  writeMovie(file("short.mp4"), {.frames = 5, .tone = false});
  EXPECT_EQ(run({clip("short.mp4")}, "again.mp4"), "");
  EXPECT_TRUE(fs::exists(file("again.mp4")));
}

TEST_F(VideoCompositorTest, LeftoversOfKilledExportsGoWhenTheNextExportStartsThere) {
  writeMovie(file("a.mp4"), {.frames = 5, .tone = false});
  plainLook();
  const auto touch = [&](const QString& name) {
    std::FILE* f = std::fopen(file(name).c_str(), "w");
    std::fputs("partial", f);
    std::fclose(f);
  };
  // A killed program's file, files that only look alike, and the file of an
  // export that is still running (it holds its lock).
  touch(".out-0c9a53d1-2b7e-4c44-9d8f-3f1d2a6b7c80.partial.mp4");
  touch(".notes.partial.mp4");
  touch("out-0c9a53d1-2b7e-4c44-9d8f-3f1d2a6b7c80.partial.mp4");
  PartialExportFile running(file("busy.mp4"));
  const QString runningName = QString::fromStdString(running.path().filename().string());

  ASSERT_EQ(run({clip("a.mp4")}, "out.mp4"), "");
  QStringList expected{".notes.partial.mp4", "a.mp4", "out-0c9a53d1-2b7e-4c44-9d8f-3f1d2a6b7c80.partial.mp4",
                       "out.mp4", runningName};
  expected.sort();
  QStringList seen = entries();
  seen.sort();
  EXPECT_EQ(seen, expected);
}

// The partial file itself: hidden beside its target while its export runs,
// kept while it is held, and named so that the clean-up finds it when the
// export that made it was killed.
TEST_F(VideoCompositorTest, APartialFileIsHiddenBesideItsTargetAndTheCleanUpKnowsItsName) {
  const fs::path folder = dir.path().toStdString();
  std::string name;
  {
    auto partial = std::make_unique<PartialExportFile>(file("clip.mp4"));
    name = partial->path().filename().string();
    EXPECT_EQ(partial->path().parent_path(), file("clip.mp4").parent_path());
    EXPECT_TRUE(name.starts_with(".clip-")) << name << ": not hidden from the user's folder";
    EXPECT_TRUE(name.ends_with(".partial.mp4")) << name;
    EXPECT_TRUE(fs::exists(partial->path()));
    // The clean-up only tries the lock; one that waited for it would wait
    // for the export to end. Should it wait, the export ends here.
    auto cleaning = std::async(std::launch::async, [&] { return PartialExportFile::removeStale(folder); });
    const bool answered = cleaning.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!answered) partial.reset();
    EXPECT_TRUE(answered) << "the clean-up waited for a running export";
    EXPECT_EQ(cleaning.get(), 0) << "held by its export";
  }
  EXPECT_TRUE(entries().isEmpty()) << "an export that ends takes its partial file along";
  // What a killed export leaves: the same name, held by nobody.
  std::FILE* left = std::fopen(file(QString::fromStdString(name)).c_str(), "w");
  ASSERT_NE(left, nullptr);
  std::fclose(left);
  EXPECT_EQ(PartialExportFile::removeStale(folder), 1);
  EXPECT_TRUE(entries().isEmpty());
}

TEST_F(VideoCompositorTest, FailuresLeadWithTheCauseAndNameTheChosenFile) {
  writeMovie(file("a.mp4"), {.frames = 5, .tone = false});
  plainLook();
  EXPECT_EQ(run({clip("a.mp4")}, "missing/out.mp4"), "La carpeta ya no existe: no se pudo crear «out.mp4»");
  VideoClip gone = clip("a.mp4");
  gone.url = QUrl::fromLocalFile(dir.filePath("vanished.mp4"));
  EXPECT_EQ(run({gone}, "out.mp4"), "El archivo ya no existe: no se pudo leer el clip «vanished.mp4»");
  EXPECT_EQ(entries(), QStringList({"a.mp4"}));
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
