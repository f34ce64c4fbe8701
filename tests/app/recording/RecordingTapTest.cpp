// The recording tap's ring (armed gating, wrap-around, overflow, its size
// per take) and the writer thread that drains it into a file, also with a
// producer and a consumer running at once.
#include <gtest/gtest.h>

#include <atomic>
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

TEST(RecordingTap, ATakeGetsFourSecondsOfRingAtItsRateAndAnUnusedTapHoldsNone) {
  RecordingTap tap;
  EXPECT_EQ(tap.capacityFrames(), 0u);
  const auto block = ramp(64, 0);
  tap.setArmed(true);
  tap.push(block.data(), 64);  // no take has started: nothing to write into
  std::vector<float> out(64 * 2);
  EXPECT_EQ(tap.pop(out.data(), 64), 0u);

  struct Case {
    double rate;
    std::size_t atLeast;
  };
  // A later take at a lower rate keeps the larger ring.
  const Case cases[] = {{44100, 176400}, {48000, 192000}, {96000, 384000}, {48000, 384000}, {192000, 768000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    tap.setArmed(true);
    tap.push(block.data(), 64);
    tap.prepare(c.rate);
    EXPECT_FALSE(tap.isArmed()) << "a take arms the tap only once its writer is ready";
    EXPECT_GE(tap.capacityFrames(), c.atLeast);
    EXPECT_EQ(tap.unreadFrames(), 0u) << "the last take's leftovers are forgotten";
    tap.setArmed(true);
    tap.push(block.data(), 64);
    EXPECT_EQ(tap.unreadFrames(), 64u);
  }
}

// Takes start and stop while the render thread keeps pushing, each at a
// higher rate than the last so that each gets a new ring: every take finds
// a ring of its rate's size and only its own frames in it.
TEST(RecordingTap, TakesStartWhileTheRenderThreadPushes) {
  RecordingTap tap;
  struct Render {
    RecordingTap& tap;
    std::atomic<bool> running{true};
    std::thread thread{[this] {
      const auto block = ramp(256, 1);
      for (std::int64_t n = 1; running.load(); ++n) tap.push(block.data(), 256, {n, 256.0 * double(n)});
    }};
    ~Render() {
      running = false;
      thread.join();
    }
  } render{tap};
  std::vector<float> out(1024 * 2);
  for (int take = 0; take < 100; ++take) {
    const double rate = 8000 + 1000 * take;
    tap.prepare(rate);
    ASSERT_GE(tap.capacityFrames(), std::size_t(rate * RecordingTap::kRingSeconds));
    tap.setArmed(true);
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Every other take reads block by block, with each block's stamp.
    RecordingTap::RenderStamp stamp;
    std::size_t into = 0;
    while (got == 0 && std::chrono::steady_clock::now() < deadline)
      got = take % 2 ? tap.popBlock(out.data(), 1024, stamp, into) : tap.pop(out.data(), 1024);
    tap.setArmed(false);
    ASSERT_GT(got, 0u) << "the armed tap took nothing";
    ASSERT_EQ(got % 256, 0u) << "whole blocks only";
    if (take % 2) {
      ASSERT_EQ(got, 256u) << "one block at a time";
      ASSERT_GT(stamp.hostNanos, 0) << "the block's stamp";
      ASSERT_EQ(stamp.sampleTime, 256.0 * double(stamp.hostNanos));
      ASSERT_EQ(into, 0u);
    }
    for (std::size_t i = 0; i < got; ++i) ASSERT_EQ(out[2 * i], 1.0f + float(i % 256)) << take << " " << i;
  }
}

// The render thread pushes a block only once the writer has made room for
// it, so this holds however the machine schedules the two threads: each
// frame reaches the file once, in order, while the writer drains the ring
// many times over.
// Each block's render stamp travels with its frames: popBlock hands frames
// out one block at a time with that block's stamp, across reads that split
// a block, and a block pushed without a stamp belongs to the one before.
// A reader of plain frames lets the stamps go as it reads.
TEST(RecordingTap, RenderStampsTravelWithTheirBlocks) {
  RecordingTap tap;
  tap.prepare(48000);
  tap.setArmed(true);
  const auto a = ramp(100, 0), b = ramp(50, 100), c = ramp(30, 150);
  tap.push(a.data(), 100, {1000, 0});
  tap.push(b.data(), 50, {2000, 100});
  tap.push(c.data(), 30);  // unstamped
  std::vector<float> out(200 * 2);
  RecordingTap::RenderStamp stamp;
  std::size_t into = 0;
  struct Piece {
    std::size_t asked;
    std::size_t frames;
    std::int64_t host;
    std::size_t into;
    float first;
  };
  const Piece expected[] = {{60, 60, 1000, 0, 0}, {60, 40, 1000, 60, 60}, {200, 80, 2000, 0, 100}};
  for (const Piece& piece : expected) {
    EXPECT_EQ(tap.popBlock(out.data(), piece.asked, stamp, into), piece.frames);
    EXPECT_EQ(stamp.hostNanos, piece.host);
    EXPECT_EQ(into, piece.into);
    EXPECT_EQ(out[0], piece.first);
  }
  EXPECT_EQ(tap.popBlock(out.data(), 200, stamp, into), 0u);

  // Far more stamped blocks than there are stamp slots, read as plain frames.
  for (std::size_t i = 0; i < 3 * RecordingTap::kStampSlots; ++i) {
    tap.push(a.data(), 1, {std::int64_t(5000 + i), double(i)});
    ASSERT_EQ(tap.pop(out.data(), 1), 1u);
  }
  tap.push(a.data(), 10, {777, 1});
  EXPECT_EQ(tap.popBlock(out.data(), 200, stamp, into), 10u);
  EXPECT_EQ(stamp.hostNanos, 777) << "the stamps ran out";
}

TEST(TapFileWriter, ConcurrentBlocksReachTheFileInOrderAndComplete) {
  const auto dir = std::filesystem::temp_directory_path() / ("pelorin-tap-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "take.wav";
  constexpr int kBlocks = 400, kFrames = 512;
  RecordingTap tap(8 * kFrames);
  tap.setArmed(true);
  {
    TapFileWriter writer(tap, makeAudioFileForWriting(path, fileSettings(RecordingFormat::wav)));
    std::thread render([&] {
      for (int b = 0; b < kBlocks; ++b) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (tap.unreadFrames() + kFrames > tap.capacityFrames() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto block = ramp(kFrames, static_cast<float>(b * kFrames));
        tap.push(block.data(), kFrames);
      }
    });
    render.join();
    tap.setArmed(false);
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.framesWritten(), kBlocks * kFrames);
  }
  EXPECT_EQ(tap.droppedFrames(), 0u) << "the writer stalled for a minute";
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
