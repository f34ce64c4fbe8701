// Both media readers on streams whose frames change layout or rate on the
// way (two MP3 streams written one after the other, and an MP4 carrying
// one): every part decodes, at its own pitch, into the reader's one output
// layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "AssetReader.h"
#include "AudioFileReader.h"
#include "support/MediaSeeds.h"

using namespace pelorin::media;
using namespace pelorin::media::test;
using pelorin::audiograph::AudioFileReader;

namespace {

constexpr double kSeconds = 0.5;

// One channel of decoded sound, as floats.
struct Channels {
  double rate = 0;
  std::vector<std::vector<float>> planes;
  std::size_t frames() const { return planes.empty() ? 0 : planes[0].size(); }
};

// Pitch from the upward zero crossings of channel `c` over [from, to) s.
double pitchOf(const Channels& sound, std::size_t c, double from, double to) {
  const auto first = static_cast<std::size_t>(from * sound.rate);
  const auto last = static_cast<std::size_t>(to * sound.rate);
  const auto& s = sound.planes.at(c);
  if (last > s.size()) return 0;
  int crossings = 0;
  for (std::size_t i = first + 1; i < last; ++i) crossings += s[i - 1] <= 0 && s[i] > 0;
  return crossings / (to - from);
}

double rmsOf(const Channels& sound, std::size_t c, double from, double to) {
  const auto first = static_cast<std::size_t>(from * sound.rate);
  const auto last = std::min(static_cast<std::size_t>(to * sound.rate), sound.frames());
  double sum = 0;
  for (std::size_t i = first; i < last; ++i) sum += double{sound.planes[c][i]} * sound.planes[c][i];
  return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0;
}

double largestDifference(const Channels& sound, double from, double to) {
  const auto first = static_cast<std::size_t>(from * sound.rate);
  const auto last = std::min(static_cast<std::size_t>(to * sound.rate), sound.frames());
  double largest = 0;
  for (std::size_t i = first; i < last; ++i)
    largest = std::max(largest, double{std::fabs(sound.planes[0][i] - sound.planes[1][i])});
  return largest;
}

Channels readWithFileReader(const std::filesystem::path& path, double rate) {
  AudioFileReader reader(path, rate);
  return {reader.sampleRate(), reader.readAll()};
}

// The first audio track through the asset reader: 16-bit stereo at 48 kHz.
Channels readWithAssetReader(const std::filesystem::path& path) {
  AssetReader reader(path);
  const auto tracks = reader.tracks(MediaType::audio);
  EXPECT_EQ(tracks.size(), 1u);
  if (tracks.empty()) return {};
  auto output = reader.addAudioOutput(tracks[0].trackID, 48000);
  EXPECT_TRUE(reader.startReading());
  Channels sound{48000, {{}, {}}};
  while (auto sample = output->copyNextSampleBuffer()) {
    const std::int16_t* s = sample->audio->int16Channel(0);
    for (std::uint32_t i = 0; i < sample->audio->frameLength(); ++i)
      for (int c = 0; c < 2; ++c) sound.planes[static_cast<std::size_t>(c)].push_back(s[2 * i + c] / 32768.0f);
  }
  EXPECT_EQ(reader.status(), AssetReader::Status::completed) << (reader.error() ? reader.error()->what() : "");
  return sound;
}

class ReaderFormatChangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = freshFolder("formatchange");
    ASSERT_FALSE(makeMediaSeeds(dir_, kSeconds).empty()) << "ffmpeg could not make the test files";
  }
  static std::filesystem::path dir_;
};
std::filesystem::path ReaderFormatChangeTest::dir_;

// The first stream's tone is well inside [0.1, 0.45] s, the second's inside
// [0.75, 1.05] s, whatever the encoder's delay and padding.
constexpr double kFirst[2] = {0.1, 0.45};
constexpr double kSecond[2] = {0.75, 1.05};

void expectStereoThenMono(const Channels& sound, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(sound.planes.size(), 2u);
  ASSERT_GE(sound.frames(), static_cast<std::size_t>(kSecond[1] * sound.rate));
  EXPECT_NEAR(pitchOf(sound, 0, kFirst[0], kFirst[1]), 440, 9);
  EXPECT_NEAR(pitchOf(sound, 1, kFirst[0], kFirst[1]), 660, 13);
  // The mono part reaches both channels alike, at full level.
  EXPECT_NEAR(pitchOf(sound, 0, kSecond[0], kSecond[1]), 440, 9);
  EXPECT_NEAR(pitchOf(sound, 1, kSecond[0], kSecond[1]), 440, 9);
  EXPECT_LT(largestDifference(sound, kSecond[0], kSecond[1]), 1e-3);
  EXPECT_GT(rmsOf(sound, 0, kSecond[0], kSecond[1]), 0.1);
}

}  // namespace

TEST_F(ReaderFormatChangeTest, StereoThenMonoDecodesWholeThroughBothReaders) {
  expectStereoThenMono(readWithFileReader(dir_ / "stereo-then-mono.mp3", 0), "file reader, own rate");
  expectStereoThenMono(readWithFileReader(dir_ / "stereo-then-mono.mp3", 48000), "file reader at 48 kHz");
  expectStereoThenMono(readWithAssetReader(dir_ / "stereo-then-mono.mp3"), "asset reader, MP3");
  expectStereoThenMono(readWithAssetReader(dir_ / "stereo-then-mono.mp4"), "asset reader, MP4");
}

TEST_F(ReaderFormatChangeTest, ARateChangeKeepsThePitchOfBothParts) {
  // The stream opens at 44100 Hz; its second part, at 48000 Hz, must not
  // play 9 % flat.
  for (const Channels& sound : {readWithFileReader(dir_ / "44k-then-48k.mp3", 0),
                                readWithFileReader(dir_ / "44k-then-48k.mp3", 32000),
                                readWithAssetReader(dir_ / "44k-then-48k.mp3")}) {
    SCOPED_TRACE(sound.rate);
    ASSERT_GE(sound.frames(), static_cast<std::size_t>(kSecond[1] * sound.rate));
    for (const auto& part : {kFirst, kSecond}) {
      EXPECT_NEAR(pitchOf(sound, 0, part[0], part[1]), 440, 9) << part[0];
      EXPECT_NEAR(pitchOf(sound, 1, part[0], part[1]), 660, 13) << part[0];
    }
  }
}
