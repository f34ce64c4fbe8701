// The asset reader: tracks and orientation of movies the writer made, trimmed
// ranges (video from the first frame at or after the start, audio to the
// sample), and refusal of inputs that would reach other files or the network.
#include <gtest/gtest.h>

#include <fstream>

#include "AssetReader.h"
#include "AssetWriter.h"
#include "AudioFile.h"
#include "support/MediaProbe.h"

using namespace pelorin::media;
using namespace pelorin::media::test;

namespace {

// 30 frames at i/30 s, 64x32 (rotation as given), plus 1 s of audio.
void writeMovie(const std::filesystem::path& path, int rotation = 0) {
  AssetWriter writer(path, FileType::mpeg4);
  auto video = AssetWriterInput::makeVideo({VideoCodec::h264, 64, 32, 1'000'000, 30});
  video->rotationDegrees = rotation;
  auto audio = AssetWriterInput::makeAudio();
  writer.add(video);
  writer.add(audio);
  // A failed ASSERT returns from this helper only; the calling test goes on and fails later at the
  // reader.
  ASSERT_TRUE(writer.startWriting());
  writer.startSession(MediaTime::zero());
  // The 48000 given here is capacity; the length is set separately. That is one second at 48 kHz,
  // and its content is left alone because the tests check only this track's format.
  PCMBuffer second({SampleFormat::float32, 48000, 2, false}, 48000);
  second.setFrameLength(48000);
  ASSERT_TRUE(audio->append(second, MediaTime::zero()));
  for (int i = 0; i < 30; ++i) {
    PixelBuffer frame(64, 32);
    // Green encodes the frame number, up to 29 * 8 = 232, which still fits a byte, so a decoded
    // picture tells which frame it is.
    frame.fill(0, static_cast<std::uint8_t>(i * 8), 0);
    ASSERT_TRUE(video->append(frame, {i, 30}));
  }
  writer.finishWritingAndWait();
  ASSERT_EQ(writer.status(), AssetWriter::Status::completed);
}

class AssetReaderTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = freshFolder("assetreader");
};

}  // namespace

TEST_F(AssetReaderTest, TracksDurationAndOrientation) {
  struct Case {
    // Rotation is carried beside the picture: the natural size stays 64x32 in each case, and only
    // the oriented width changes to 32 at 90 and 270 degrees.
    int rotation;
    int orientedWidth;
  } cases[] = {{0, 64}, {90, 32}, {180, 64}, {270, 32}};
  for (const auto& c : cases) {
    const auto path = dir / ("r" + std::to_string(c.rotation) + ".mp4");
    writeMovie(path, c.rotation);
    AssetReader reader(path);
    EXPECT_NEAR(reader.duration().seconds(), 1.0, 1.0 / 30);
    const auto video = reader.tracks(MediaType::video);
    const auto audio = reader.tracks(MediaType::audio);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(video[0].naturalWidth, 64);
    EXPECT_EQ(video[0].naturalHeight, 32);
    EXPECT_EQ(video[0].rotationDegrees, c.rotation);
    EXPECT_EQ(video[0].orientedWidth(), c.orientedWidth);
    EXPECT_EQ(audio[0].sampleRate, 48000);
    EXPECT_EQ(audio[0].channelCount, 2);
  }
}

TEST_F(AssetReaderTest, TrimmedVideoStartsAtTheFirstFrameAtOrAfterTheStart) {
  const auto path = dir / "movie.mp4";
  writeMovie(path);
  AssetReader reader(path);
  // Start and duration, not start and end: 0.51 s to 0.71 s. In frames that is 15.3 to 21.3, so 16
  // is the first inside and 21 the last.
  reader.timeRange = {MediaTime::fromSeconds(0.51, 600), MediaTime::fromSeconds(0.2, 600)};
  auto output = reader.addVideoOutput(reader.tracks(MediaType::video)[0].trackID);
  ASSERT_TRUE(reader.startReading());
  std::vector<MediaTime> times;
  std::vector<int> greens;
  while (auto sample = output->copyNextSampleBuffer()) {
    times.push_back(sample->presentationTime);
    ASSERT_TRUE(sample->pixelBuffer);
    EXPECT_EQ(sample->pixelBuffer->width(), 64);
    // Four bytes a pixel with green at byte 1: this is column 32 of row 16, the middle of the
    // picture.
    greens.push_back(sample->pixelBuffer->row(16)[32 * 4 + 1]);
  }
  ASSERT_EQ(times.size(), 6u);  // frames 16 … 21 (0.533 … 0.7)
  EXPECT_EQ(times.front(), (MediaTime{16, 30}));
  EXPECT_EQ(times.back(), (MediaTime{21, 30}));
  // The tolerance of 6 absorbs coding loss yet stays below the step of 8 between frames, so 120 or
  // 136 from a neighbour of frame 16 would fail.
  EXPECT_NEAR(greens.front(), 16 * 8, 6) << "the frame's own picture";
  EXPECT_EQ(reader.status(), AssetReader::Status::completed);
}

TEST_F(AssetReaderTest, VideoComesAtTheSizeAskedFor) {
  const auto path = dir / "movie.mp4";
  writeMovie(path);
  AssetReader reader(path);
  const int track = reader.tracks(MediaType::video)[0].trackID;
  // The track is valid in both calls, so it is the zero or negative size that is refused. The
  // reader must stay usable for the proper request that follows.
  EXPECT_THROW(reader.addVideoOutput(track, 32, 0), MediaError);
  EXPECT_THROW(reader.addVideoOutput(track, -1, 16), MediaError);
  auto output = reader.addVideoOutput(track, 32, 16);
  ASSERT_TRUE(reader.startReading());
  int frames = 0;
  while (auto sample = output->copyNextSampleBuffer()) {
    ASSERT_TRUE(sample->pixelBuffer);
    EXPECT_EQ(sample->pixelBuffer->width(), 32);
    EXPECT_EQ(sample->pixelBuffer->height(), 16);
    // The frame counter is also the expected picture, so a skipped, repeated or reordered frame is
    // off by at least 8 and fails.
    EXPECT_NEAR(sample->pixelBuffer->row(8)[16 * 4 + 1], frames * 8, 6) << "the frame's own picture, scaled";
    ++frames;
  }
  EXPECT_EQ(frames, 30);
}

TEST_F(AssetReaderTest, TrimmedAudioIsSampleExact) {
  const auto path = dir / "ramp.wav";
  {
    AudioFileSettings s;
    s.linearPCMBitDepth = 16;
    AudioFile file(path, s);
    PCMBuffer ramp(file.processingFormat(), 96000);
    for (int i = 0; i < 96000; ++i) {
      // The ramp gives away each sample's position. Values stay below 30000 and are whole
      // multiples of 1/32768, so they fit 16 bits without clipping or rounding; the negated second
      // channel exposes swapped channels.
      ramp.floatChannel(0)[i] = (i % 30000) / 32768.0f;
      ramp.floatChannel(1)[i] = -(i % 30000) / 32768.0f;
    }
    ramp.setFrameLength(96000);
    file.write(ramp);
  }
  AssetReader reader(path);
  // From 1 s for half a second: frames 48000 to 71999 of the file, 24000 in all.
  reader.timeRange = {MediaTime{1, 1}, MediaTime{1, 2}};
  auto output = reader.addAudioOutput(reader.tracks(MediaType::audio)[0].trackID);
  ASSERT_TRUE(reader.startReading());
  std::vector<std::int16_t> samples;
  MediaTime first = MediaTime::invalid();
  while (auto sample = output->copyNextSampleBuffer()) {
    if (!first.isValid()) first = sample->presentationTime;
    const auto* s = sample->audio->int16Channel(0);
    // The samples are interleaved, so the one pointer covers both channels and twice frameLength()
    // values are copied.
    samples.insert(samples.end(), s, s + 2 * sample->audio->frameLength());
  }
  EXPECT_EQ(first, (MediaTime{48000, 48000}));
  ASSERT_EQ(samples.size(), 2u * 24000);
  for (int i = 0; i < 24000; ++i) {
    // The first sample should be 48000 % 30000 = 18000, and the ramp wraps to 0 at i = 12000; a
    // cut one sample off fails at once.
    ASSERT_EQ(samples[2 * i], (48000 + i) % 30000) << i;
    ASSERT_EQ(samples[2 * i + 1], -((48000 + i) % 30000)) << i;
  }
}

TEST_F(AssetReaderTest, InputsReachingBeyondTheLocalFileAreRefused) {
  // The local lists name this real, playable movie, so their refusal cannot be blamed on a missing
  // target.
  writeMovie(dir / "movie.mp4");
  std::ofstream(dir / "list.ffconcat") << "ffconcat version 1.0\nfile movie.mp4\n";
  std::ofstream(dir / "list.m3u8") << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nmovie.mp4\n#EXT-X-ENDLIST\n";
  std::ofstream(dir / "remote.m3u8") << "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1:9/x.ts\n#EXT-X-ENDLIST\n";
  const std::filesystem::path refused[] = {
      "http://127.0.0.1:9/movie.mp4",
      "concat:" + (dir / "movie.mp4").string() + "|" + (dir / "movie.mp4").string(),
      dir / "list.ffconcat",
      dir / "list.m3u8",
      dir / "remote.m3u8",
      dir,  // a folder
  };
  for (const auto& path : refused) EXPECT_THROW(AssetReader{path}, MediaError) << path;
  // The same movie opened directly is accepted, which shows that the refusals above come from the
  // way it was reached.
  EXPECT_NO_THROW(AssetReader{dir / "movie.mp4"});
}
