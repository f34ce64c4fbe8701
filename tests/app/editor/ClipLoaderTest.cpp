// Movies made by the project's writer loaded as timeline clips.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "AudioFile.h"
#include "ClipLoader.h"
#include "support/MovieFixture.h"

using namespace pelorin::editor;
using namespace pelorin::editor::test;

namespace {
// Each test writes its input files into a fresh temporary folder, turns the path into a local-file
// URL and checks what the loader makes of it. Most go through loadClipNow, which returns the clip
// or nothing; the last takes the future from loadClip. The folder goes away with the fixture, so
// no test sees another's files.
struct ClipLoaderTest : ::testing::Test {
  QTemporaryDir dir;
  std::filesystem::path file(const char* name) const { return dir.filePath(name).toStdString(); }
  static QUrl url(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
};
}  // namespace

TEST_F(ClipLoaderTest, LandscapeMovieWithSound) {
  writeMovie(file("a.mp4"), {.width = 160, .height = 120, .frames = 30});
  const auto clip = loadClipNow(url(file("a.mp4")));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->naturalSize, QSizeF(160, 120));
  EXPECT_TRUE(clip->hasAudio);
  // The 0.05 s of room is one and a half frames at 30 a second.
  EXPECT_NEAR(clip->assetDuration.seconds(), 1.0, 0.05);
  EXPECT_EQ(clip->trimStart.seconds(), 0);
  EXPECT_EQ(clip->trimEnd, clip->assetDuration);
  EXPECT_FALSE(clip->id.isNull());
  // The id belongs to the load, not to the file: loading one movie twice gives two distinct clips.
  EXPECT_NE(loadClipNow(url(file("a.mp4")))->id, clip->id);
}

TEST_F(ClipLoaderTest, RotatedMovieSwapsItsSizeAndSilentOneHasNoAudio) {
  writeMovie(file("r.mp4"), {.width = 160, .height = 96, .frames = 10, .tone = false, .rotation = 90});
  const auto clip = loadClipNow(url(file("r.mp4")));
  ASSERT_TRUE(clip);
  // The natural size is the upright one: 160x96 turned by 90 degrees becomes 96x160.
  EXPECT_EQ(clip->naturalSize, QSizeF(96, 160));
  EXPECT_FALSE(clip->hasAudio);
}

TEST_F(ClipLoaderTest, FilesThatCannotServeGiveNoClip) {
  using namespace pelorin::media;
  {
    AudioFileSettings settings;
    settings.formatID = kAudioFormatMPEG4AAC;
    settings.sampleRate = 48000;
    settings.numberOfChannels = 2;
    // The writer lives in this inner block so that it is destroyed before the file is loaded
    // below.
    AudioFile audioOnly(file("song.m4a"), settings);
    PCMBuffer pcm(audioOnly.processingFormat(), 4800);
    pcm.setFrameLength(4800);
    audioOnly.write(pcm);
  }
  EXPECT_FALSE(loadClipNow(url(file("song.m4a"))));
  EXPECT_FALSE(loadClipNow(url(file("missing.mp4"))));
  EXPECT_FALSE(loadClipNow(QUrl("http://127.0.0.1:9/a.mp4")));
  std::FILE* junk = std::fopen(file("junk.mp4").c_str(), "w");
  std::fputs("not a movie", junk);
  std::fclose(junk);
  // The .mp4 ending alone does not make a clip; the content has to be readable.
  EXPECT_FALSE(loadClipNow(url(file("junk.mp4"))));
}

TEST_F(ClipLoaderTest, TheAsynchronousFormResolvesOffTheCallersThread) {
  writeMovie(file("b.mp4"), {.frames = 5, .tone = false});
  auto future = loadClip(url(file("b.mp4")));
  // This blocks the test's thread, so the load has to finish without any help from it.
  future.waitForFinished();
  ASSERT_TRUE(future.result());
  EXPECT_EQ(future.result()->naturalSize, QSizeF(160, 120));
}
