// Damaged files through both media readers, which share one decoding loop:
// a packet the decoder rejects is skipped and the sound around it plays, as
// in ffmpeg. A WAV or AIFF file cut inside its last frame reads every whole
// frame; an MP3 with a range of bytes repeated reads as long as ffmpeg
// plays it; a file in which nothing decodes is refused by both.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "AssetReader.h"
#include "AudioFileReader.h"
#include "support/MediaSeeds.h"

using namespace pelorin::media;
using namespace pelorin::media::test;
using pelorin::audiograph::AudioFileReader;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kRate = 32000;

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Where the sample bytes of a WAV ("data") or AIFF ("SSND", after its
// offset and block size) file begin.
std::size_t samplesStart(const Bytes& bytes, const std::string& chunk) {
  const auto at = std::search(bytes.begin(), bytes.end(), chunk.begin(), chunk.end());
  if (at == bytes.end()) return 0;
  return static_cast<std::size_t>(at - bytes.begin()) + 8 + (chunk == "SSND" ? 8 : 0);
}

// Frames the file reader decodes at the file's own rate; none when it refuses the file.
std::optional<std::int64_t> viaFileReader(const std::filesystem::path& path) {
  try {
    AudioFileReader reader(path);
    EXPECT_EQ(reader.sampleRate(), kRate);
    const auto planes = reader.readAll();
    return static_cast<std::int64_t>(planes.at(0).size());
  } catch (const MediaError&) {
    return std::nullopt;
  }
}

// Frames the asset reader hands out at the file's own rate; none when it refuses the file.
std::optional<std::int64_t> viaAssetReader(const std::filesystem::path& path) {
  try {
    AssetReader reader(path);
    const auto tracks = reader.tracks(MediaType::audio);
    if (tracks.empty()) return std::nullopt;
    auto output = reader.addAudioOutput(tracks[0].trackID, kRate);
    reader.startReading();
    std::int64_t frames = 0;
    while (auto sample = output->copyNextSampleBuffer()) frames += sample->audio->frameLength();
    if (reader.status() == AssetReader::Status::failed) return std::nullopt;
    EXPECT_EQ(reader.status(), AssetReader::Status::completed);
    return frames;
  } catch (const MediaError&) {
    return std::nullopt;
  }
}

class StreamDecoderTest : public ::testing::Test {
 protected:
  // One second of a tone, stereo at kRate, in the format `codec` names.
  Bytes tone(const char* name, const std::string& codec) {
    const auto path = dir_ / name;
    if (!makeWithFfmpeg(toneSource(1, kRate, 2) + " -c:a " + codec, path)) return {};
    return readBytes(path);
  }
  std::filesystem::path dir_ = freshFolder("streamdecoder");
};

}  // namespace

TEST_F(StreamDecoderTest, AFileCutInsideItsLastFrameReadsEveryWholeFrame) {
  // The file ends `extra` bytes into a frame, just after a whole number of
  // the demuxer's 4096-byte reads: the last packet holds less than a frame,
  // which the decoder rejects. The header still announces the whole second,
  // as it does when the program writing the file was killed.
  const struct {
    const char* name;
    const char* codec;
    const char* chunk;
    int bytesPerFrame;
    std::size_t extra;
  } cases[] = {
      {"short.wav", "pcm_s16le", "data", 4, 2},
      {"float.wav", "pcm_f32le", "data", 8, 5},
      {"short.aiff", "pcm_s16be", "SSND", 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = tone(c.name, c.codec);
    const std::size_t start = samplesStart(bytes, c.chunk);
    ASSERT_GT(start, 0u);
    const std::size_t whole = 8 * 4096;
    ASSERT_GT(bytes.size(), start + whole + c.extra);
    bytes.resize(start + whole + c.extra);
    const auto path = dir_ / (std::string("cut-") + c.name);
    writeBytes(path, bytes);
    const auto frames = static_cast<std::int64_t>(whole) / c.bytesPerFrame;
    EXPECT_EQ(viaFileReader(path), frames);
    EXPECT_EQ(viaAssetReader(path), frames);
  }
}

TEST_F(StreamDecoderTest, AnMp3WithARangeRepeatedReadsAsLongAsFfmpegPlaysIt) {
  const Bytes song = tone("song.mp3", "libmp3lame -b:a 64k");
  ASSERT_GT(song.size(), 8000u);
  // 700 bytes from the middle written twice: the frames cut by the seams
  // are rejected, everything else decodes.
  Bytes damaged(song.begin(), song.begin() + 4700);
  damaged.insert(damaged.end(), song.begin() + 4000, song.end());
  const auto path = dir_ / "repeated.mp3";
  writeBytes(path, damaged);
  const double played = static_cast<double>(decodeAudio(path).size() / 2) / 48000;
  ASSERT_GT(played, 0.9) << "ffmpeg plays it";
  const auto viaFile = viaFileReader(path);
  const auto viaAsset = viaAssetReader(path);
  ASSERT_TRUE(viaFile);
  ASSERT_TRUE(viaAsset);
  EXPECT_NEAR(static_cast<double>(*viaFile) / kRate, played, 0.005);
  EXPECT_NEAR(static_cast<double>(*viaAsset) / kRate, played, 0.005);
}

TEST_F(StreamDecoderTest, AFileInWhichNothingDecodesIsRefusedByBothReaders) {
  Bytes bytes = tone("tiny.wav", "pcm_s16le");
  const std::size_t start = samplesStart(bytes, "data");
  ASSERT_GT(start, 0u);
  bytes.resize(start + 3);  // less than one frame of 4 bytes
  const auto path = dir_ / "cut-tiny.wav";
  writeBytes(path, bytes);
  EXPECT_FALSE(viaFileReader(path));
  EXPECT_FALSE(viaAssetReader(path));
}
