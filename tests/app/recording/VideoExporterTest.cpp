// The live writer: files that play across pauses, the microphone mixed into
// the system audio, its bounded queue, frames dropped rather than waited
// for, and the error texts. Files are read
// back with the asset reader.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <thread>
#include <vector>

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

// When a file's picture first turns bright and its sound first clicks (on
// the file's clock), and its sound's left channel.
struct FlashAndClick {
  std::optional<double> flashAt, clickAt;
  std::vector<float> left;
};
FlashAndClick flashAndClick(const fs::path& file) {
  FlashAndClick r;
  media::AssetReader reader(file);
  auto video = reader.addVideoOutput(reader.tracks(media::MediaType::video).at(0).trackID);
  auto audio = reader.addAudioOutput(reader.tracks(media::MediaType::audio).at(0).trackID);
  reader.startReading();
  while (auto s = video->copyNextSampleBuffer())
    if (!r.flashAt && s->pixelBuffer->row(24)[32 * 4 + 1] > 128) r.flashAt = s->presentationTime.seconds();
  while (auto s = audio->copyNextSampleBuffer()) {
    const std::int16_t* data = s->audio->int16Channel(0);
    for (std::uint32_t i = 0; i < s->audio->frameLength(); ++i) {
      if (!r.clickAt && data[i * 2] > 0.6 * 32768) r.clickAt = s->presentationTime.seconds() + double(i) / 48000;
      r.left.push_back(data[i * 2] / 32768.0f);
    }
  }
  return r;
}

// Hands a frame over once the writer would keep it, as a capture at the
// screen's pace does (frames fed in a burst find the encoder's queue full).
void appendPaced(VideoExporter& exporter, const capture::VideoFrame& frame) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!exporter.isReadyForVideo() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  exporter.appendVideo(frame);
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
  for (int i = 0; i < 3; ++i) appendPaced(exporter, frameAt((1000 + 20 * i) * kMs));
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
      if ((t - from) % (20 * kMs) == 0) appendPaced(exporter, frameAt(t));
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

// Picture and sound share one time base: a flash and a click stamped at
// the same host time land at the same time in the file, whichever track
// starts first and however late the other follows.
TEST(VideoExporterTest, AFlashAndAClickAtTheSameMomentStayTogetherWhicheverTrackStartsFirst) {
  for (const bool videoFirst : {true, false}) {
    SCOPED_TRACE(videoFirst ? "video first" : "sound first");
    const fs::path file = folder() / "step.mp4";
    VideoExporter exporter;
    exporter.start(file, 64, 48, false);
    const std::int64_t t0 = 7000 * kMs, flash = t0 + 1000 * kMs;
    const std::int64_t videoFrom = videoFirst ? t0 : t0 + 200 * kMs;
    const std::int64_t audioFrom = videoFirst ? t0 + 200 * kMs : t0;
    for (std::int64_t t = t0; t < t0 + 2000 * kMs; t += 10 * kMs) {
      if (t >= videoFrom && (t - t0) % (20 * kMs) == 0) appendPaced(exporter, frameAt(t, t < flash ? 20 : 235));
      if (t >= audioFrom) {
        capture::AudioBuffer b = audioAt(t, 0.1f);
        if (t <= flash && flash < t + 10 * kMs)
          for (std::size_t i = std::size_t((flash - t) * 48000 / 1'000'000'000) * 2; i < b.samples.size(); ++i)
            b.samples[i] = 0.9f;
        exporter.appendAudio(b);
      }
    }
    exporter.finish();

    const auto [flashAt, clickAt, left] = flashAndClick(file);
    ASSERT_TRUE(flashAt && clickAt);
    const double expected = double(flash - std::min(videoFrom, audioFrom)) / 1e9;
    EXPECT_NEAR(*flashAt, expected, 0.001);
    EXPECT_NEAR(*clickAt, expected, 0.002) << "the sound is " << (*clickAt - *flashAt) * 1000 << " ms off the picture";
  }
}

// Sound buffers go where their times put them: 30 ms that never came (the
// renderer missed periods) are silence, and a buffer stamped over sound
// already written gives up that part; a click stamped with a flash stays
// with it however the sound before it came.
TEST(VideoExporterTest, SoundThatNeverCameIsSilenceAndTheClickStaysWithTheFlash) {
  const fs::path file = folder() / "gaps.mp4";
  VideoExporter exporter;
  exporter.start(file, 64, 48, false);
  const std::int64_t t0 = 9000 * kMs, flash = t0 + 1000 * kMs;
  for (std::int64_t t = t0; t < t0 + 2000 * kMs; t += 10 * kMs) {
    if ((t - t0) % (20 * kMs) == 0) appendPaced(exporter, frameAt(t, t < flash ? 20 : 235));
    if (t >= t0 + 400 * kMs && t < t0 + 430 * kMs) continue;  // three periods missed
    capture::AudioBuffer b = audioAt(t, 0.1f);
    if (t == t0 + 700 * kMs) b.hostTimeNanos -= 5 * kMs;  // over the 5 ms before it
    if (t == flash)
      for (float& v : b.samples) v = 0.9f;
    exporter.appendAudio(b);
  }
  exporter.finish();
  const auto [flashAt, clickAt, left] = flashAndClick(file);
  ASSERT_TRUE(flashAt && clickAt);
  EXPECT_NEAR(*flashAt, 1.0, 0.001);
  EXPECT_NEAR(*clickAt, *flashAt, 0.002) << "the sound is " << (*clickAt - *flashAt) * 1000 << " ms off the picture";
  // The missed periods are silence where they were.
  double quiet = 0;
  for (std::size_t i = 48 * 405; i < 48 * 425; ++i) quiet = std::max(quiet, double(std::abs(left[i])));
  EXPECT_LT(quiet, 0.02);
  EXPECT_NEAR(double(left.size()) / 48000, 2.0, 0.03);
}

TEST(VideoExporterTest, MicrophoneIsMixedIntoTheSystemAudio) {
  for (bool includeMic : {true, false}) {
    const fs::path file = folder() / (includeMic ? "mix.mp4" : "nomix.mp4");
    VideoExporter exporter;
    exporter.start(file, 64, 48, includeMic);
    const std::int64_t t0 = 100 * kMs;
    for (int i = 0; i < 100; ++i) {
      const std::int64_t t = t0 + i * 10 * kMs;
      if (i % 2 == 0) appendPaced(exporter, frameAt(t));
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

// The capture queue hands frames over faster than any encoder takes them
// (a burst of full-screen frames): every call returns at once, the frames
// that find the encoder's queue full are dropped and counted, and the file
// holds exactly the others.
TEST(VideoExporterTest, AFullEncoderQueueDropsAndCountsFramesInsteadOfHoldingUpTheCapture) {
  const fs::path file = folder() / "burst.mp4";
  VideoExporter exporter;
  exporter.start(file, 1920, 1080, false);
  // A few screens of noise (the costliest picture to encode), handed over in turn.
  std::minstd_rand random(3);
  std::vector<capture::VideoFrame> screens(3);
  for (capture::VideoFrame& screen : screens) {
    screen.width = 1920;
    screen.height = 1080;
    screen.bytesPerRow = 1920 * 4;
    screen.bgra.resize(std::size_t(1920) * 1080 * 4);
    for (std::uint8_t& byte : screen.bgra) byte = std::uint8_t(random());
  }
  constexpr int kBurst = 40;
  auto capture = std::async(std::launch::async, [&] {
    for (int i = 0; i < kBurst; ++i) {
      capture::VideoFrame& frame = screens[std::size_t(i) % screens.size()];
      frame.hostTimeNanos = (1000 + i * 17) * kMs;
      exporter.appendVideo(frame);
    }
  });
  ASSERT_EQ(capture.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  EXPECT_EQ(exporter.appendedVideo() + exporter.droppedVideo(), kBurst);
  EXPECT_GT(exporter.droppedVideo(), 0) << "the capture waited for the encoder";
  EXPECT_GE(exporter.appendedVideo(), 1);
  const long kept = exporter.appendedVideo();
  exporter.finish();
  const ReadBack r = readBack(file);
  EXPECT_EQ(long(r.videoTimes.size()), kept);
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
