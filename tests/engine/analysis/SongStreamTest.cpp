// The hand-off from the decoding thread to the measuring threads: every
// reader sees exactly the song (and its mono mix) through a ring much smaller
// than the song, whatever its pace, and nothing waits for ever.
#include "SongStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <stdexcept>

#include "Analysis.h"
#include "ConvertRate.h"
#include "Loudness.h"

namespace veltrum {
namespace {

constexpr std::size_t kBlock = SongStream::kBlockFrames;
constexpr auto kDeadline = std::chrono::seconds(120);

std::vector<std::vector<float>> noise(std::size_t channels, std::size_t frames) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
  for (auto& channel : out)
    for (float& v : channel) v = value(random);
  return out;
}

bool same_bits(std::span<const float> a, std::span<const float> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

// Writes the song into the stream block by block, as the file decoder does.
void decode(SongStream& stream, const std::vector<std::vector<float>>& song) {
  std::size_t start = 0;
  for (auto block = stream.next_block(); !block.empty(); block = stream.next_block()) {
    for (std::size_t c = 0; c < block.size(); ++c)
      std::copy_n(song[c].begin() + static_cast<std::ptrdiff_t>(start), block[c].size(), block[c].begin());
    start += block[0].size();
    stream.written();
  }
}

// Reads `signal` in reads of `size` frames that start `hop` apart; the
// frames of every read, one after the other.
std::vector<float> read_frames(const Signal& signal, std::size_t size, std::size_t hop) {
  std::vector<float> all, part(size);
  for (std::size_t start = 0; start + size <= signal.length; start += hop) {
    signal.read(start, part);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

std::vector<float> frames_of(const std::vector<float>& samples, std::size_t size, std::size_t hop) {
  std::vector<float> all;
  for (std::size_t start = 0; start + size <= samples.size(); start += hop)
    all.insert(all.end(), samples.begin() + static_cast<std::ptrdiff_t>(start),
               samples.begin() + static_cast<std::ptrdiff_t>(start + size));
  return all;
}

TEST(SongStream, ReadersAtTheirOwnPaceSeeTheWholeSongThroughASmallRing) {
  const std::size_t frames = 10 * kBlock + 777;
  const auto song = noise(3, frames);
  SongStream stream(3, frames, 4, 2);
  ASSERT_EQ(stream.capacity(), 2 * kBlock);
  enum { kOverlapping, kConverted, kLargest, kEarlyLeaver };
  // Overlapping frames of the mono mix, as the key reads it.
  auto overlapping = std::async(std::launch::async, [&] {
    const FinishedReading done(stream, kOverlapping);
    return read_frames(stream.mono(kOverlapping), 4096, 2048);
  });
  // One channel at another rate in 100 ms segments, as the loudness reads it.
  auto converted = std::async(std::launch::async, [&] {
    const FinishedReading done(stream, kConverted);
    return read_frames(measured_channel(stream.channel(kConverted, 1), 44100), 4800, 4800);
  });
  // The largest read the ring always serves, starting off the block grid.
  auto largest = std::async(std::launch::async, [&] {
    const FinishedReading done(stream, kLargest);
    const Signal channel = stream.channel(kLargest, 2);
    std::vector<float> all, part(stream.capacity() - kBlock);
    for (std::size_t start = 5000; start + part.size() <= frames; start += part.size()) {
      channel.read(start, part);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  });
  // A reader that stops early must not hold the decoder.
  auto early = std::async(std::launch::async, [&] {
    const FinishedReading done(stream, kEarlyLeaver);
    std::vector<float> part(100);
    stream.channel(kEarlyLeaver, 0).read(0, part);
    return part;
  });
  auto decoder = std::async(std::launch::async, [&] { decode(stream, song); });
  if (decoder.wait_for(kDeadline) != std::future_status::ready) {
    stream.abandon();
    FAIL() << "the decoder never finished";
  }

  EXPECT_TRUE(same_bits(overlapping.get(), frames_of(mono_mix(song), 4096, 2048)));
  EXPECT_TRUE(same_bits(converted.get(), frames_of(convert_rate(song[1], 44100, 48000), 4800, 4800)));
  const auto tail = std::span(song[2]).subspan(5000);
  const std::size_t largest_read = stream.capacity() - kBlock;
  EXPECT_TRUE(same_bits(largest.get(), tail.first(tail.size() / largest_read * largest_read)));
  EXPECT_TRUE(same_bits(early.get(), std::span(song[0]).first(100)));
}

TEST(SongStream, AnAbandonedStreamGivesSilenceAndNoMoreBlocks) {
  SongStream stream(2, 4 * kBlock, 1, 2);
  std::vector<float> part(100, 1.0f);
  auto waiting = std::async(std::launch::async, [&] { stream.mono(0).read(kBlock, part); });
  stream.abandon();
  ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready);
  waiting.get();
  EXPECT_EQ(part, std::vector<float>(100, 0.0f));
  EXPECT_TRUE(stream.next_block().empty());
}

TEST(SongStream, RefusesReadsThatGoBackOrThatTheRingCannotHold) {
  const std::size_t frames = 10 * kBlock;
  const auto song = noise(1, frames);
  SongStream stream(1, frames, 1, 2);
  for (int i = 0; i < 2; ++i) {  // the ring's worth, without waiting for the reader
    auto block = stream.next_block();
    ASSERT_EQ(block.size(), 1u);
    std::copy_n(song[0].begin() + static_cast<std::ptrdiff_t>(i * kBlock), kBlock, block[0].begin());
    stream.written();
  }
  const Signal channel = stream.channel(0, 0);
  std::vector<float> part(10);
  channel.read(5000, part);
  EXPECT_TRUE(same_bits(part, std::span(song[0]).subspan(5000, 10)));
  EXPECT_THROW(channel.read(4000, part), std::logic_error);
  // Frames 6000 to 33767 would need the decoder to write a block the ring
  // has no room for while this reader still needs frame 6000.
  std::vector<float> too_long(2 * kBlock - 5000);
  EXPECT_THROW(channel.read(6000, too_long), std::length_error);
  std::vector<float> longest(kBlock);
  EXPECT_NO_THROW(channel.read(kBlock, longest));
}

}  // namespace
}  // namespace veltrum
