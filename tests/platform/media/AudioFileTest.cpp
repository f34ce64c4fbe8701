// Audio files for writing: header bytes, sample bytes, clamping, AAC in M4A
// (in fragments while written, one movie once closed, cut back to its last
// whole fragment by a full disk), PCM headers kept current by flush(), and
// the errors for refused settings and unwritable paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../../app/recording/FileSizeLimit.h"
#include "AudioFile.h"
#include "MediaError.h"
#include "MediaReadback.h"
#include "support/MediaProbe.h"

using namespace pelorin::media;
using namespace pelorin::media::test;

namespace {

AudioFileSettings floatPCM(bool bigEndian) {
  AudioFileSettings s;
  s.linearPCMBitDepth = 32;
  s.linearPCMIsFloat = true;
  s.linearPCMIsBigEndian = bigEndian;
  s.linearPCMIsNonInterleaved = false;
  return s;
}

AudioFileSettings int16PCM() {
  AudioFileSettings s;
  s.linearPCMBitDepth = 16;
  s.linearPCMIsFloat = false;
  s.linearPCMIsBigEndian = false;
  return s;
}

AudioFileSettings aac() {
  AudioFileSettings s;
  s.formatID = kAudioFormatMPEG4AAC;
  s.encoderAudioQuality = kAudioQualityHigh;
  s.encoderBitRate = 256000;
  return s;
}

// Writes `frames` frames of left = values[i % n], right = -left.
void writeFrames(AudioFile& file, const std::vector<float>& values, int frames) {
  PCMBuffer buffer(file.processingFormat(), frames);
  for (int i = 0; i < frames; ++i) {
    buffer.floatChannel(0)[i] = values[i % values.size()];
    buffer.floatChannel(1)[i] = -values[i % values.size()];
  }
  buffer.setFrameLength(frames);
  file.write(buffer);
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) { return {list.begin(), list.end()}; }

class AudioFileTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = freshFolder("audiofile");
};

}  // namespace

TEST_F(AudioFileTest, FloatWavIsAnExtensibleHeaderThenTheSamplesExactly) {
  const auto path = dir / "take.wav";
  {
    AudioFile file(path, floatPCM(false));
    writeFrames(file, {0.5f, -0.25f, 0.125f}, 3);
    EXPECT_EQ(file.length(), 3);
  }
  const auto data = readBytes(path);
  const auto header = bytes({'R', 'I', 'F', 'F', 84, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0, 0,
                             0xFE, 0xFF, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xDC, 0x05, 0, 8, 0, 32, 0, 22, 0, 32, 0,
                             3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71,
                             'd', 'a', 't', 'a', 24, 0, 0, 0});
  ASSERT_EQ(data.size(), 68u + 24u);
  EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 68), header);
  const float expected[] = {0.5f, -0.5f, -0.25f, 0.25f, 0.125f, -0.125f};
  EXPECT_EQ(std::memcmp(data.data() + 68, expected, sizeof expected), 0) << "samples are stored bit for bit";
}

TEST_F(AudioFileTest, Int16WavClampsOutOfRangeSamples) {
  const auto path = dir / "clip.wav";
  {
    AudioFile file(path, int16PCM());
    writeFrames(file, {1.5f, -3.0f, 0.5f}, 3);
  }
  const auto data = readBytes(path);
  const auto header = bytes({'R', 'I', 'F', 'F', 48, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                             1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0, 4, 0, 16, 0,
                             'd', 'a', 't', 'a', 12, 0, 0, 0});
  ASSERT_EQ(data.size(), 44u + 12u);
  EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 44), header);
  std::int16_t s[6];
  std::memcpy(s, data.data() + 44, sizeof s);
  EXPECT_EQ(s[0], 32767);   // 1.5
  EXPECT_EQ(s[1], -32768);  // -1.5
  EXPECT_EQ(s[2], -32768);  // -3
  EXPECT_EQ(s[3], 32767);   // 3
  EXPECT_EQ(s[4], 16384);   // 0.5
  EXPECT_EQ(s[5], -16384);
}

TEST_F(AudioFileTest, FloatAiffIsAifcWithBigEndianFloats) {
  const auto path = dir / "take.aiff";
  {
    AudioFile file(path, floatPCM(true));
    writeFrames(file, {0.5f}, 2);
  }
  const auto data = readBytes(path);
  const auto expected = bytes({'F', 'O', 'R', 'M', 0, 0, 0, 0x50, 'A', 'I', 'F', 'C',
                               'F', 'V', 'E', 'R', 0, 0, 0, 4, 0xA2, 0x80, 0x51, 0x40,
                               'C', 'O', 'M', 'M', 0, 0, 0, 0x18, 0, 2, 0, 0, 0, 2, 0, 32,
                               0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0, 'f', 'l', '3', '2', 0, 0,
                               'S', 'S', 'N', 'D', 0, 0, 0, 0x18, 0, 0, 0, 0, 0, 0, 0, 0,
                               0x3F, 0, 0, 0, 0xBF, 0, 0, 0, 0x3F, 0, 0, 0, 0xBF, 0, 0, 0});
  EXPECT_EQ(data, expected);
}

TEST_F(AudioFileTest, Int16AiffIsPlainAiffWithBigEndianSamples) {
  const auto path = dir / "take.aif";
  AudioFileSettings s = int16PCM();
  s.linearPCMIsBigEndian = true;
  s.numberOfChannels = 1;
  s.sampleRate = 44100;
  {
    AudioFile file(path, s);
    PCMBuffer buffer(file.processingFormat(), 3);
    buffer.floatChannel(0)[0] = 0.5f;
    buffer.floatChannel(0)[1] = -2.0f;
    buffer.floatChannel(0)[2] = 2.0f;
    buffer.setFrameLength(3);
    file.write(buffer);
  }
  const auto expected = bytes({'F', 'O', 'R', 'M', 0, 0, 0, 0x34, 'A', 'I', 'F', 'F',
                               'C', 'O', 'M', 'M', 0, 0, 0, 18, 0, 1, 0, 0, 0, 3, 0, 16,
                               0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0,
                               'S', 'S', 'N', 'D', 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0,
                               0x40, 0x00, 0x80, 0x00, 0x7F, 0xFF});
  EXPECT_EQ(readBytes(path), expected);
}

TEST_F(AudioFileTest, M4aIsAac48kStereoWithTheTone) {
  const auto path = dir / "take.m4a";
  std::vector<float> tone(48000);
  for (int i = 0; i < 48000; ++i) tone[i] = 0.5f * std::sin(2 * M_PI * 440 * i / 48000.0);
  {
    AudioFile file(path, aac());
    writeFrames(file, tone, 48000);
  }
  const auto info = ffprobe(path);
  ASSERT_TRUE(info.is_object()) << "ffprobe could not read the file";
  ASSERT_EQ(info["streams"].size(), 1u);
  const auto& s = info["streams"][0];
  EXPECT_EQ(s["codec_name"], "aac");
  EXPECT_EQ(s["sample_rate"], "48000");
  EXPECT_EQ(s["channels"], 2);
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 1.0, 0.03);
  const auto decoded = decodeAudio(path);
  ASSERT_GE(decoded.size(), 2u * 47000);
  double energy = 0;
  for (std::size_t i = 2 * 10000; i < 2 * 30000; i += 2) energy += decoded[i] * decoded[i];
  EXPECT_NEAR(std::sqrt(energy / 20000), 0.5 / std::sqrt(2.0), 0.02) << "the tone survives encoding";
}

// Whether an MPEG-4 file is stored as fragments (a 'moof' box).
bool hasFragments(const std::filesystem::path& file) {
  const auto data = readBytes(file);
  const std::string text(data.begin(), data.end());
  return text.find("moof") != std::string::npos;
}

// While it is written an M4A is in one-second fragments, so what is on disk
// mid-take plays (a crash or a full disk leaves that); closed, it becomes
// one movie whose decoded length is exactly what was written (the encoder's
// priming trimmed). When that last copy cannot be made, the fragments stay.
TEST_F(AudioFileTest, AnM4aPlaysWhileWrittenAndIsOneExactMovieOnceClosed) {
  std::vector<float> noise(3 * 48000);  // no period to mistake one lag for another
  std::uint32_t state = 12345;
  for (float& v : noise) v = float(int((state = state * 1664525 + 1013904223) >> 8) % 20001 - 10000) / 40000.0f;
  for (const bool copyBlocked : {false, true}) {
    SCOPED_TRACE(copyBlocked ? "the copy cannot be made" : "closed normally");
    const auto path = dir / (copyBlocked ? "blocked.m4a" : "take.m4a");
    // A folder where the closing copy would go stops it.
    if (copyBlocked) std::filesystem::create_directories(dir / ".blocked.m4a.rewrite" / "in-the-way");
    {
      AudioFile file(path, aac());
      writeFrames(file, noise, 3 * 48000);
      const auto midTake = dir / (copyBlocked ? "blocked-mid.m4a" : "take-mid.m4a");
      std::filesystem::copy_file(path, midTake);
      EXPECT_GE(decodeAudio(midTake).size() / 2, 2u * 48000) << "what reached the disk plays";
      EXPECT_TRUE(hasFragments(midTake));
    }
    EXPECT_EQ(hasFragments(path), copyBlocked);
    const auto decoded = decodeAudio(path);
    EXPECT_GE(decoded.size() / 2, 3u * 48000);
    // At most one packet of padding at the end (and the priming, in fragments).
    EXPECT_LT(decoded.size() / 2, 3u * 48000 + (copyBlocked ? 2048 : 1024));
    if (!copyBlocked) {
      // The noise starts at the file's first sample: the priming is trimmed.
      long bestLag = 0;
      double best = -1;
      for (long lag = -1500; lag <= 1500; ++lag) {
        double sum = 0;
        for (long i = 2000; i < 6000; ++i) sum += decoded[std::size_t(2 * (i + lag))] * noise[std::size_t(i)];
        if (sum > best) best = sum, bestLag = lag;
      }
      EXPECT_EQ(bestLag, 0) << "the decoded sound is late by the encoder's priming";
    }
    EXPECT_FALSE(std::filesystem::exists(dir / ".take.m4a.rewrite"));
  }
}

// The disk fills while an M4A is written, inside the second fragment's index
// or inside its media: the file keeps exactly its header and first fragment,
// and the length it declares is the length that decodes.
TEST_F(AudioFileTest, AnM4aCutByAFullDiskEndsAtItsLastWholeFragment) {
  std::vector<float> noise(48000);
  std::uint32_t state = 777;
  for (float& v : noise) v = float(int((state = state * 1664525 + 1013904223) >> 8) % 20001 - 10000) / 40000.0f;
  // The same sound written whole shows where the fragments lie.
  const auto whole = dir / "layout.m4a";
  {
    AudioFile file(whole, aac());
    for (int s = 0; s < 4; ++s) writeFrames(file, noise, 48000);
    std::filesystem::copy_file(whole, dir / "layout-mid.m4a");
  }
  const auto boxes = topLevelBoxes(dir / "layout-mid.m4a");
  const TopBox firstData = nthBox(boxes, "mdat", 0), secondIndex = nthBox(boxes, "moof", 1),
               secondData = nthBox(boxes, "mdat", 1);
  ASSERT_GT(secondData.size, 0u) << "two fragments on disk after 4 s";
  struct Case {
    const char* name;
    std::uint64_t diskFullAt;
  } cases[] = {{"inside the index", secondIndex.offset + secondIndex.size / 2},
               {"inside the media", secondData.offset + secondData.size / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / (std::string("full-") + std::to_string(c.diskFullAt) + ".m4a");
    {
      pelorin::recording::test::FileSizeLimit disk(c.diskFullAt);
      bool failed = false;
      try {
        AudioFile file(path, aac());
        for (int s = 0; s < 4; ++s) writeFrames(file, noise, 48000);
        file.close();
      } catch (const MediaError&) {
        failed = true;
      }
      EXPECT_TRUE(failed) << "a full disk is an error";
    }
    EXPECT_EQ(std::filesystem::file_size(path), firstData.end()) << "the first whole fragment and nothing after";
    const auto left = topLevelBoxes(path);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.back().type, "mdat");
    const auto declared = playableLength(path);
    ASSERT_TRUE(declared) << "the file plays";
    const double decoded = double(decodeAudio(path).size() / 2) / 48000;
    EXPECT_GT(decoded, 0.9);
    EXPECT_NEAR(declared->seconds(), decoded, 1024.0 / 48000) << "it declares what decodes";
  }
}

// flush() leaves a PCM file whose header counts every frame written so far,
// as it stands on disk before close() (what a crash leaves).
TEST_F(AudioFileTest, AFlushedPcmFileReadsEveryFrameWrittenBeforeIt) {
  for (const bool aiff : {false, true}) {
    SCOPED_TRACE(aiff ? "aiff" : "wav");
    const auto path = dir / (aiff ? "flushed.aiff" : "flushed.wav");
    AudioFile file(path, floatPCM(aiff));
    writeFrames(file, {0.5f}, 30000);
    file.flush();
    writeFrames(file, {0.25f}, 999);  // after the flush: not counted yet
    const auto copy = dir / (aiff ? "flushed-copy.aiff" : "flushed-copy.wav");
    std::filesystem::copy_file(path, copy);
    const auto decoded = decodeAudio(copy);
    EXPECT_EQ(decoded.size() / 2, 30000u);
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), 0.5f), 30000);
  }
}

TEST_F(AudioFileTest, RefusedSettingsAndUnwritablePathsThrowTheLibraryText) {
  struct Case {
    std::string name;
    AudioFileSettings settings;
    std::string message;
  } cases[] = {
      {"a.wav", aac(), "cannot be written to a '.wav' file"},
      {"a.m4a", floatPCM(false), "cannot be written to a '.m4a' file"},
      {"a.xyz", floatPCM(false), "'.xyz'"},
      {"a.wav", floatPCM(true), "byte order"},
      {"missing/a.wav", floatPCM(false), "No such file or directory"},
      {"missing/a.aiff", floatPCM(true), "No such file or directory"},
      {"missing/a.m4a", aac(), "No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      AudioFile file(dir / c.name, c.settings);
      ADD_FAILURE() << c.name << " opened";
    } catch (const MediaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
  AudioFileSettings zeroRate = floatPCM(false);
  zeroRate.sampleRate = 0;
  EXPECT_THROW(AudioFile(dir / "z.wav", zeroRate), MediaError);
  EXPECT_FALSE(std::filesystem::exists(dir / "z.wav"));
}

TEST_F(AudioFileTest, BuffersInAnotherFormatAreRefused) {
  AudioFile file(dir / "f.wav", floatPCM(false));
  PCMBuffer mono({SampleFormat::float32, 48000, 1, false}, 4);
  mono.setFrameLength(4);
  EXPECT_THROW(file.write(mono), MediaError);
  PCMBuffer interleaved({SampleFormat::float32, 48000, 2, true}, 4);
  interleaved.setFrameLength(4);
  EXPECT_NO_THROW(file.write(interleaved));
  file.close();
  EXPECT_THROW(file.write(interleaved), MediaError);
}
