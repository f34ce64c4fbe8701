// The asset writer: variable-rate BGRA frames and a tone into MPEG-4 with
// H.264 or HEVC and AAC, checked with ffprobe; rotation, cancel, errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "AssetWriter.h"
#include "support/MediaProbe.h"

using namespace pelorin::media;
using namespace pelorin::media::test;

namespace {

// Writes small movies through the asset writer and checks what lands on disk, mostly by reading
// the file back with ffprobe. The shared helper drives a whole take: add inputs, start writing,
// open the session, append, mark the inputs finished, finish, and only then probe. Other tests
// build their own writer to reach one rule at a time, such as the length of the last frame,
// refused appends, or which files are left behind. Each test writes into the folder its fixture
// prepares.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 60;

// Frame i's time: steps alternate 10 ms and 70/3 ms, 60 frames over 1 s.
MediaTime frameTime(int i) { return MediaTime{(i / 2) * 100 + (i % 2) * 30, 3000}; }

// Capacity alone holds no sound: the frame length has to be set after filling so that the 48000
// frames count.
PCMBuffer toneSecond() {
  PCMBuffer tone({SampleFormat::float32, 48000, 2, false}, 48000);
  for (int i = 0; i < 48000; ++i)
    tone.floatChannel(0)[i] = tone.floatChannel(1)[i] = 0.4f * std::sin(2 * M_PI * 440 * i / 48000.0);
  tone.setFrameLength(48000);
  return tone;
}

struct Written {
  nlohmann::json info;
  AssetWriter::Status status;
};

// Writes the 60 frames (through the input's pump) and a 1 s tone, with the
// session starting at source time 5 s.
Written writeMovie(const std::filesystem::path& path, VideoCodec codec, int rotation = 0) {
  AssetWriter writer(path, FileType::mpeg4);
  auto video = AssetWriterInput::makeVideo({codec, kWidth, kHeight, 2'000'000, 60});
  video->rotationDegrees = rotation;
  auto audio = AssetWriterInput::makeAudio();
  writer.add(video);
  writer.add(audio);
  EXPECT_TRUE(writer.startWriting());
  // Every time stamp is offset by this base. A file that still comes out about 1 s long shows that
  // the session start is subtracted.
  const MediaTime base{5, 1};
  writer.startSession(base);
  EXPECT_TRUE(audio->append(toneSecond(), base));
  audio->markAsFinished();

  std::mutex m;
  std::condition_variable done;
  bool finished = false;
  int next = 0;
  // The callback may run several times, so `next` lives outside it and each run resumes where the
  // input last stopped being ready. It captures locals by reference, so this function has to wait
  // for the finish before returning.
  video->requestMediaDataWhenReady([&] {
    while (video->isReadyForMoreMediaData() && next < kFrames) {
      PixelBufferRef frame = video->pixelBufferPool().makeBuffer();
      // The fill value changes with each frame and still fits a byte: the last is 59 * 4 = 236.
      frame->fill(static_cast<std::uint8_t>(next * 4), 80, 200);
      EXPECT_TRUE(video->append(*frame, base + frameTime(next)));
      ++next;
    }
    if (next == kFrames) {
      video->markAsFinished();
      writer.finishWriting([&] {
        // Notifying while the lock is held keeps the waiter from returning, and destroying the
        // condition variable, before notify_all() is done.
        std::lock_guard lock(m);
        finished = true;
        done.notify_all();
      });
    }
  });
  std::unique_lock lock(m);
  // The predicate also covers a finish that came before the wait began; the time limit turns a
  // stalled writer into a failure instead of a hang.
  EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; }));
  return {ffprobe(path), writer.status()};
}

// Returns the first stream of that type, or null if there is none. The pointer points into `info`,
// which must outlive it, and `info` must contain "streams" because a const lookup cannot add a
// missing key.
const nlohmann::json* stream(const nlohmann::json& info, const char* type) {
  for (const auto& s : info["streams"])
    if (s["codec_type"] == type) return &s;
  return nullptr;
}

class AssetWriterTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = freshFolder("assetwriter");
};

}  // namespace

TEST_F(AssetWriterTest, VariableRateFramesAndToneProbeAsH264HighAndAac) {
  struct Case {
    VideoCodec codec;
    const char* name;
    const char* profile;
  } cases[] = {{VideoCodec::h264, "h264", "High"}, {VideoCodec::hevc, "hevc", "Main"}};
  for (const auto& c : cases) {
    const auto path = dir / (std::string(c.name) + ".mp4");
    const Written w = writeMovie(path, c.codec);
    EXPECT_EQ(w.status, AssetWriter::Status::completed) << c.name;
    ASSERT_TRUE(w.info.is_object()) << c.name;
    const auto* v = stream(w.info, "video");
    const auto* a = stream(w.info, "audio");
    ASSERT_TRUE(v && a) << c.name;
    EXPECT_EQ((*v)["codec_name"], c.name);
    EXPECT_EQ((*v)["profile"], c.profile);
    EXPECT_EQ((*v)["width"], kWidth);
    EXPECT_EQ((*v)["height"], kHeight);
    // ffprobe prints the frame count, durations and sample rate as JSON strings, but width, height
    // and channels as numbers, hence the mixed comparisons.
    EXPECT_EQ((*v)["nb_frames"], std::to_string(kFrames));
    EXPECT_NEAR(std::stod((*v)["duration"].get<std::string>()), 1.0, 1.0 / 30) << c.name;
    EXPECT_EQ((*a)["codec_name"], "aac");
    EXPECT_EQ((*a)["sample_rate"], "48000");
    EXPECT_EQ((*a)["channels"], 2);
    EXPECT_NEAR(std::stod(w.info["format"]["duration"].get<std::string>()), 1.0, 1.0 / 30) << c.name;
  }
}

TEST_F(AssetWriterTest, TheLastFrameLastsUntilTheSessionEnds) {
  struct Case {
    VideoCodec codec;
    int frames;                     // at 25 per second
    // Ten frames start at 0 to 9/25 = 0.36 s. Ending the session at 11/25 stretches the last one
    // to 0.08 s, giving 0.44 s; with no end it keeps the previous 0.04 s step, giving 0.4 s.
    std::optional<MediaTime> end;   // of the session
    double seconds;                 // of the video track
  } cases[] = {
      {VideoCodec::h264, 1, MediaTime{1, 2}, 0.5},
      {VideoCodec::hevc, 1, MediaTime{1, 2}, 0.5},
      {VideoCodec::h264, 10, MediaTime{2, 5}, 0.4},
      {VideoCodec::h264, 10, MediaTime{11, 25}, 0.44},
      {VideoCodec::hevc, 10, MediaTime{11, 25}, 0.44},
      {VideoCodec::h264, 10, std::nullopt, 0.4},  // as long as the one before
      {VideoCodec::h264, 1, std::nullopt, 0.04},  // one frame at the expected rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.seconds) + " s");
    const auto path = dir / "timed.mp4";
    AssetWriter writer(path, FileType::mpeg4);
    auto video = AssetWriterInput::makeVideo({c.codec, 64, 32, 1'000'000, 25});
    writer.add(video);
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    for (int i = 0; i < c.frames; ++i) {
      PixelBuffer frame(64, 32);
      frame.fill(static_cast<std::uint8_t>(i * 20), 0, 0);
      ASSERT_TRUE(video->append(frame, MediaTime{i, 25}));
    }
    if (c.end) writer.endSession(*c.end);
    writer.finishWritingAndWait();
    ASSERT_EQ(writer.status(), AssetWriter::Status::completed);
    // Parsing with exceptions off turns unreadable output into a discarded value, which the
    // is_object() check below catches.
    const auto probe = nlohmann::json::parse(
        runCapture("ffprobe -v error -select_streams v:0 -show_entries stream=duration:format=duration -of json " +
                   shellQuote(path.string())),
        nullptr, false);
    ASSERT_TRUE(probe.is_object());
    EXPECT_NEAR(std::stod(probe["streams"][0]["duration"].get<std::string>()), c.seconds, 1e-3) << probe.dump();
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), c.seconds, 1e-3) << probe.dump();
  }
}

TEST_F(AssetWriterTest, RotationIsStoredInTheDisplayMatrix) {
  const auto path = dir / "rotated.mp4";
  writeMovie(path, VideoCodec::h264, 90);
  const auto info = ffprobe(path);
  const auto* v = stream(info, "video");
  ASSERT_TRUE(v);
  // This must stop the test when the key is absent, since the const lookup on the next line
  // requires it.
  ASSERT_TRUE(v->contains("side_data_list"));
  EXPECT_EQ((*v)["side_data_list"][0]["rotation"], -90);  // ffprobe counts counter-clockwise
}

TEST_F(AssetWriterTest, UnwritablePathThrowsTheLibraryText) {
  try {
    AssetWriter writer(dir / "missing" / "a.mp4", FileType::mpeg4);
    // FAIL() returns from the test rather than throwing, so the handler below cannot swallow it.
    FAIL() << "created";
  } catch (const MediaError& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
}

TEST_F(AssetWriterTest, RefusedSettingsFailTheStartWithTheEncoderText) {
  AssetWriter writer(dir / "tiny.mp4", FileType::mpeg4);
  // A width of 1 is accepted when the input is made and added; the refusal only shows at
  // startWriting(), as a false result and a stored error rather than an exception.
  writer.add(AssetWriterInput::makeVideo({VideoCodec::h264, 1, 240}));
  EXPECT_FALSE(writer.startWriting());
  EXPECT_EQ(writer.status(), AssetWriter::Status::failed);
  ASSERT_TRUE(writer.error());
  EXPECT_NE(std::string(writer.error()->what()).find("at least 2"), std::string::npos);
}

TEST_F(AssetWriterTest, AppendsOutsideTheSessionOrOutOfOrderAreRefused) {
  AssetWriter writer(dir / "order.mp4", FileType::mpeg4);
  auto video = AssetWriterInput::makeVideo({VideoCodec::h264, 64, 64});
  writer.add(video);
  PixelBuffer frame(64, 64);
  EXPECT_FALSE(video->append(frame, {0, 1})) << "not writing yet";
  ASSERT_TRUE(writer.startWriting());
  EXPECT_FALSE(video->append(frame, {0, 1})) << "no session yet";
  writer.startSession({1, 1});
  EXPECT_FALSE(video->append(frame, {1, 2})) << "before the session start";
  // The session start itself is allowed, but each later frame must be strictly after the last
  // accepted one: 1 s again is refused, 1.1 s is taken. Refused appends do not fail the writer,
  // which still completes below.
  EXPECT_TRUE(video->append(frame, {1, 1}));
  EXPECT_FALSE(video->append(frame, {1, 1})) << "same time again";
  EXPECT_TRUE(video->append(frame, {11, 10}));
  EXPECT_THROW(writer.add(AssetWriterInput::makeAudio()), MediaError);
  writer.finishWritingAndWait();
  EXPECT_EQ(writer.status(), AssetWriter::Status::completed);
  EXPECT_FALSE(video->isReadyForMoreMediaData());
  // 2 s would be in order after 1.1 s, so only the finished state can explain this refusal.
  EXPECT_FALSE(video->append(frame, {2, 1}));
}

TEST_F(AssetWriterTest, CancelAndAbandonRemoveTheFile) {
  const auto cancelled = dir / "cancelled.mp4";
  const auto abandoned = dir / "abandoned.mp4";
  {
    AssetWriter writer(cancelled, FileType::mpeg4);
    auto video = AssetWriterInput::makeVideo({VideoCodec::h264, 64, 64});
    writer.add(video);
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    EXPECT_TRUE(video->append(PixelBuffer(64, 64), MediaTime::zero()));
    writer.cancelWriting();
    EXPECT_EQ(writer.status(), AssetWriter::Status::cancelled);
    EXPECT_FALSE(video->append(PixelBuffer(64, 64), {1, 1}));
    // This writer is never started. Its file exists from construction, and leaving the scope
    // destroys the writer, which has to remove it; so both paths are checked after the brace.
    AssetWriter other(abandoned, FileType::mpeg4);
    EXPECT_TRUE(std::filesystem::exists(abandoned));
  }
  EXPECT_FALSE(std::filesystem::exists(cancelled));
  EXPECT_FALSE(std::filesystem::exists(abandoned));
}
