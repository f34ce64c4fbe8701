// The recording tap's ring (armed gating, wrap-around, overflow) and the
// writer thread that drains it into a file, also with a producer and a
// consumer running at once.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "MediaDefaults.h"
#include "RecordingFormat.h"
#include "RecordingTap.h"
#include "TapFileWriter.h"

using namespace pelorin;
using namespace pelorin::recording;

namespace {

std::vector<float> ramp(std::size_t frames, float from) {
  std::vector<float> v(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    v[2 * i] = from + static_cast<float>(i);
    v[2 * i + 1] = -(from + static_cast<float>(i));
  }
  return v;
}

}  // namespace

TEST(RecordingTap, TakesFramesOnlyWhileArmedAndWrapsAround) {
  RecordingTap tap(100);
  const auto a = ramp(60, 0);
  tap.push(a.data(), 60);  // not armed: ignored
  std::vector<float> out(200 * 2);
  EXPECT_EQ(tap.pop(out.data(), 200), 0u);
  tap.setArmed(true);
  tap.push(a.data(), 60);
  EXPECT_EQ(tap.pop(out.data(), 40), 40u);
  const auto b = ramp(60, 60);
  tap.push(b.data(), 60);  // crosses the end of the ring
  EXPECT_EQ(tap.pop(out.data(), 200), 80u);
  for (std::size_t i = 0; i < 80; ++i) {
    ASSERT_EQ(out[2 * i], 40.0f + i) << i;
    ASSERT_EQ(out[2 * i + 1], -(40.0f + i)) << i;
  }
  EXPECT_EQ(tap.droppedFrames(), 0u);
}

TEST(RecordingTap, AMonoBlockFillsBothChannelsAcrossTheEnd) {
  RecordingTap tap(8);
  std::vector<float> mono = {1, 2, 3, 4, 5, 6};
  tap.pushMono(mono.data(), 6);  // not armed: ignored
  std::vector<float> out(16 * 2);
  EXPECT_EQ(tap.pop(out.data(), 16), 0u);
  tap.setArmed(true);
  tap.pushMono(mono.data(), 6);
  EXPECT_EQ(tap.pop(out.data(), 5), 5u);
  mono = {7, 8, 9, 10, 11, 12, 13, 14, 15};
  tap.pushMono(mono.data(), 9);  // wraps; room for 7 of the 9
  EXPECT_EQ(tap.droppedFrames(), 2u);
  ASSERT_EQ(tap.pop(out.data(), 16), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    ASSERT_EQ(out[2 * i], 6.0f + i) << i;
    ASSERT_EQ(out[2 * i + 1], 6.0f + i) << i;
  }
}

TEST(RecordingTap, AFullRingDropsTheNewestFramesAndCountsThem) {
  RecordingTap tap(100);
  tap.setArmed(true);
  const auto a = ramp(70, 0);
  tap.push(a.data(), 70);
  tap.push(a.data(), 70);  // only 30 fit
  EXPECT_EQ(tap.droppedFrames(), 40u);
  std::vector<float> out(100 * 2);
  ASSERT_EQ(tap.pop(out.data(), 100), 100u);
  EXPECT_EQ(out[2 * 69], 69.0f);
  EXPECT_EQ(out[2 * 70], 0.0f) << "the second block's start follows the first";
  EXPECT_EQ(out[2 * 99], 29.0f);
}

TEST(TapFileWriter, ConcurrentBlocksReachTheFileInOrderAndComplete) {
  const auto dir = std::filesystem::temp_directory_path() / ("pelorin-tap-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "take.wav";
  RecordingTap tap(48000);
  tap.setArmed(true);
  constexpr int kBlocks = 400, kFrames = 512;
  {
    TapFileWriter writer(tap, makeAudioFileForWriting(path, fileSettings(RecordingFormat::wav)));
    std::thread render([&] {
      for (int b = 0; b < kBlocks; ++b) {
        const auto block = ramp(kFrames, static_cast<float>(b * kFrames));
        tap.push(block.data(), kFrames);
        // Ten times faster than real time: the writer keeps up.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    render.join();
    tap.setArmed(false);
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.framesWritten(), kBlocks * kFrames);
  }
  EXPECT_EQ(tap.droppedFrames(), 0u);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  std::fseek(f, 68, SEEK_SET);
  std::vector<float> samples(kBlocks * kFrames * 2);
  ASSERT_EQ(std::fread(samples.data(), sizeof(float), samples.size(), f), samples.size());
  std::fclose(f);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) ASSERT_EQ(samples[2 * i], static_cast<float>(i)) << i;
  std::filesystem::remove_all(dir);
}

TEST(RecordingFormat, TableOfNamesExtensionsAndSettings) {
  EXPECT_EQ(rawValue(RecordingFormat::wav), "WAV");
  EXPECT_EQ(rawValue(RecordingFormat::m4a), "M4A");
  EXPECT_EQ(rawValue(RecordingFormat::aiff), "AIFF");
  EXPECT_EQ(fileExtension(RecordingFormat::aiff), "aiff");
  const auto wav = fileSettings(RecordingFormat::wav);
  const auto aiff = fileSettings(RecordingFormat::aiff);
  const auto m4a = fileSettings(RecordingFormat::m4a);
  EXPECT_EQ(wav.formatID, media::kAudioFormatLinearPCM);
  EXPECT_EQ(wav.linearPCMBitDepth, 32);
  EXPECT_EQ(wav.linearPCMIsFloat, true);
  EXPECT_EQ(wav.linearPCMIsBigEndian, false);
  EXPECT_EQ(aiff.linearPCMIsBigEndian, true);
  EXPECT_EQ(aiff.linearPCMIsNonInterleaved, false);
  EXPECT_EQ(m4a.formatID, media::kAudioFormatMPEG4AAC);
  EXPECT_EQ(m4a.encoderBitRate, 256000);
  EXPECT_EQ(m4a.encoderAudioQuality, 96);
  EXPECT_FALSE(m4a.linearPCMBitDepth);
  for (auto f : kAllRecordingFormats) {
    EXPECT_EQ(fileSettings(f).sampleRate, 48000.0);
    EXPECT_EQ(fileSettings(f).numberOfChannels, 2);
  }
}
