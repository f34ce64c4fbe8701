// The live writer: files that play across pauses, the microphone mixed into
// the system audio, its bounded queue, and the error texts. Files are read
// back with the asset reader.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "AssetReader.h"
#include "VideoExporter.h"

namespace pelorin::recording {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kMs = 1'000'000;

fs::path folder() {
  const fs::path dir = fs::temp_directory_path() / ("video-exporter-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

capture::VideoFrame frameAt(std::int64_t host, std::uint8_t shade = 128) {
  capture::VideoFrame f;
  f.hostTimeNanos = host;
  f.durationNanos = 16'666'667;
  f.width = 64;
  f.height = 48;
  f.bytesPerRow = 64 * 4;
  f.bgra.assign(std::size_t(64) * 48 * 4, shade);
  return f;
}

capture::AudioBuffer audioAt(std::int64_t host, float value, int frames = 480, int channels = 2) {
  capture::AudioBuffer b;
  b.hostTimeNanos = host;
  b.channels = channels;
  b.samples.assign(std::size_t(frames) * channels, value);
  return b;
}

struct ReadBack {
  std::vector<double> videoTimes;
  std::vector<float> left;  // decoded audio, left channel
  double duration = 0;
};

ReadBack readBack(const fs::path& file) {
  ReadBack r;
  media::AssetReader reader(file);
  r.duration = reader.duration().seconds();
  auto video = reader.tracks(media::MediaType::video);
  auto audio = reader.tracks(media::MediaType::audio);
  std::shared_ptr<media::AssetReaderOutput> vo, ao;
  if (!video.empty()) vo = reader.addVideoOutput(video[0].trackID);
  if (!audio.empty()) ao = reader.addAudioOutput(audio[0].trackID);
  reader.startReading();
  while (vo) {
    auto s = vo->copyNextSampleBuffer();
    if (!s) break;
    r.videoTimes.push_back(s->presentationTime.seconds());
  }
  while (ao) {
    auto s = ao->copyNextSampleBuffer();
    if (!s) break;
    const std::int16_t* data = s->audio->int16Channel(0);
    for (std::uint32_t i = 0; i < s->audio->frameLength(); ++i) r.left.push_back(data[i * 2] / 32768.0f);
  }
  return r;
}

TEST(VideoExporterTest, ErrorTextsAndReplacingAnOldFile) {
  VideoExporter exporter;
  try {
    exporter.finish();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Setup failed: Not writing");
  }
  const fs::path file = folder() / "errors.mp4";
  {
    std::ofstream old(file);
    old << "an old file";
  }
  exporter.start(file, 64, 48, false);
  try {
    exporter.start(file, 64, 48, false);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Already writing");
  }
  EXPECT_TRUE(exporter.isWriting());
  for (int i = 0; i < 3; ++i) exporter.appendVideo(frameAt((1000 + 20 * i) * kMs));
  EXPECT_EQ(exporter.finish(), file);
  EXPECT_FALSE(exporter.isWriting());
  // The old file was replaced (the reader refuses a text file), with every
  // frame, the last one included.
  EXPECT_EQ(readBack(file).videoTimes.size(), 3u);

  EXPECT_ANY_THROW(exporter.start(folder() / "no-such-folder" / "x.mp4", 64, 48, false));
  EXPECT_FALSE(exporter.isWriting());
}

TEST(VideoExporterTest, ATwoSecondPauseLeavesNoGapInEitherTrack) {
  const fs::path file = folder() / "pause.mp4";
  VideoExporter exporter;
  exporter.start(file, 64, 48, false);
  const std::int64_t t0 = 5000 * kMs;
  auto feed = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t t = from; t < to; t += 10 * kMs) {
      if ((t - from) % (20 * kMs) == 0) exporter.appendVideo(frameAt(t));
      exporter.appendAudio(audioAt(t, 0.2f));
    }
  };
  feed(t0, t0 + 1000 * kMs);
  exporter.pause(t0 + 1000 * kMs);
  feed(t0 + 1000 * kMs, t0 + 3000 * kMs);  // dropped
  exporter.resume(t0 + 3000 * kMs);
  feed(t0 + 3000 * kMs, t0 + 4000 * kMs);
  exporter.finish();
  const ReadBack r = readBack(file);
  ASSERT_EQ(r.videoTimes.size(), 100u);  // every frame written comes back
  for (std::size_t i = 1; i < r.videoTimes.size(); ++i)
    EXPECT_NEAR(r.videoTimes[i] - r.videoTimes[i - 1], 0.020, 0.002) << i;
  EXPECT_NEAR(r.duration, 2.0, 0.05);
  EXPECT_NEAR(double(r.left.size()) / 48000, 2.0, 0.05);
}

TEST(VideoExporterTest, MicrophoneIsMixedIntoTheSystemAudio) {
  for (bool includeMic : {true, false}) {
    const fs::path file = folder() / (includeMic ? "mix.mp4" : "nomix.mp4");
    VideoExporter exporter;
    exporter.start(file, 64, 48, includeMic);
    const std::int64_t t0 = 100 * kMs;
    for (int i = 0; i < 100; ++i) {
      const std::int64_t t = t0 + i * 10 * kMs;
      if (i % 2 == 0) exporter.appendVideo(frameAt(t));
      exporter.appendMic(audioAt(t, 0.5f, 480, 1));  // mono: both sides alike
      exporter.appendAudio(audioAt(t, 0.25f));
    }
    EXPECT_EQ(exporter.receivedMic(), includeMic ? 100 : 0);
    exporter.finish();
    const ReadBack r = readBack(file);
    ASSERT_GT(r.left.size(), 24000u);
    const float middle = r.left[r.left.size() / 2];
    EXPECT_NEAR(middle, includeMic ? 0.75f : 0.25f, 0.03f) << includeMic;
  }
}

TEST(VideoExporterTest, TheMicrophoneQueueKeepsTheNewestTwoSeconds) {
  VideoExporter exporter;
  const fs::path file = folder() / "fifo.mp4";
  exporter.start(file, 64, 48, true);
  // Three seconds of microphone and no system audio to carry it.
  for (int i = 0; i < 300; ++i) exporter.appendMic(audioAt(i * 10 * kMs, float(i) / 1000));
  EXPECT_EQ(exporter.queuedMicFrames(), VideoExporter::kMicFIFOFrames);
  EXPECT_EQ(exporter.droppedMicFrames(), 48000);
  // The oldest went: the next system buffer carries the frames of i = 100.
  exporter.appendAudio(audioAt(3000 * kMs, 0.0f, 480));
  EXPECT_EQ(exporter.queuedMicFrames(), VideoExporter::kMicFIFOFrames - 480);
  exporter.cancel();
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace pelorin::recording
