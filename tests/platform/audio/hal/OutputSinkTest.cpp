/*
 * Writes interleaved blocks to the memory, null and WAV file sinks and checks what they keep and
 * count. The memory sink is bounded and counts the frames that do not fit. The WAV sink has to
 * give back the same samples bit for bit, ignore writes after close, and stay usable but empty
 * when its path cannot be recorded to.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <vector>

#include "MemorySink.h"
#include "NullSink.h"
#include "WavFileSink.h"
#include "log/Logger.h"

namespace pelorin::sim {
namespace {

TEST(MemorySink, KeepsUpToItsCapacityAndCountsTheRest) {
  MemorySink sink(5, 2);
  const float block[] = {1, 2, 3, 4, 5, 6, 7, 8};
  sink.write(block, 4, 2, 48000);
  // Eight frames meet a capacity of five: the second block adds only its first frame, {1, 2}, and
  // the other three are counted as dropped.
  sink.write(block, 4, 2, 48000);
  EXPECT_EQ(sink.frameCount(), 5u);
  EXPECT_EQ(sink.framesDropped(), 3u);
  EXPECT_EQ(sink.samples(), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));

  MemorySink mono(2, 1);
  mono.write(block, 2, 2, 44100);  // keeps the first channel
  EXPECT_EQ(mono.samples(), (std::vector<float>{1, 3}));
  EXPECT_EQ(mono.sampleRate(), 44100.0);

  NullSink null;
  null.write(block, 4, 2, 48000);
  EXPECT_EQ(null.framesWritten(), 4u);
}

TEST(WavFileSink, WritesA32BitFloatFileThatReadsBackExactly) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "sink.wav";
  std::vector<float> block(2 * 1000);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i) / 3000.0f - 0.3f;
  {
    WavFileSink sink(path);
    sink.write(block.data(), 1000, 2, 44100);
    sink.write(block.data(), 1000, 2, 44100);
    sink.close();
    sink.write(block.data(), 1000, 2, 44100);  // after close: ignored
    EXPECT_TRUE(sink.ok());
    EXPECT_EQ(sink.framesWritten(), 2000u);
  }
  // libsndfile expects a zeroed format field when opening a file to read, and fills in the rest.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.frames, 2000);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  std::vector<float> read(2 * 2000);
  EXPECT_EQ(sf_readf_float(file, read.data(), 2000), 2000);
  sf_close(file);
  for (std::size_t i = 0; i < block.size(); ++i) {
    ASSERT_EQ(read[i], block[i]);
    // Two channels of 1000 frames make 2000 values per block, so the second copy starts at index
    // 2000.
    ASSERT_EQ(read[i + block.size()], block[i]);
  }

  WavFileSink bad("/nonexistent-folder/out.wav");
  bad.write(block.data(), 10, 2, 48000);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.framesWritten(), 0u);
}

// A sink that cannot record says so, once, and records nothing.
TEST(WavFileSink, APathThatCannotBeWrittenIsLoggedOnceAndRecordsNothing) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "wav-sinks";
  std::filesystem::create_directories(dir);
  // Three ways to fail: a missing parent folder, a directory in place of a file, and a device that
  // opens but refuses written data with a disk-full error.
  const std::filesystem::path cases[] = {dir / "missing" / "out.wav", dir, "/dev/full"};
  for (const auto& path : cases) {
    SCOPED_TRACE(path.string());
    auto logs = std::make_shared<log::CaptureSink>();
    log::setSink(logs);
    WavFileSink sink(path);
    const std::vector<float> block(2 * 256, 0.5f);
    for (int i = 0; i < 3; ++i) sink.write(block.data(), 256, 2, 48000);
    // The capturing sink is taken out before the checks, because a failed ASSERT leaves the test
    // at once.
    log::setSink(nullptr);
    EXPECT_FALSE(sink.ok());
    EXPECT_EQ(sink.framesWritten(), 0u);
    const auto messages = logs->messages();
    ASSERT_EQ(messages.size(), 1u);
    // Searching backwards from position 0 can match only there, so this tests that the message
    // starts with the text.
    EXPECT_EQ(messages[0].rfind("Cannot record to " + path.string() + ": ", 0), 0u) << messages[0];
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pelorin::sim
