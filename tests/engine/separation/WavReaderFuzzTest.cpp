// Bounded randomised test of WAV loading: mutated headers and truncated
// files must end in a buffer or an error value, never in a crash, a leak
// (under the sanitizer build) or an allocation sized by a lying header.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>

#include "AudioBuffer.h"
#include "WavFixture.h"

// The replacement operator new below hands out malloc'ed memory, which GCC's
// pairing check cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::size_t> largest_allocation{0};
}  // namespace

// Every allocation of this program goes through here so the test can see the
// largest one.
void* operator new(std::size_t size) {
  std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace veltrum {
namespace {

using testing::Bytes;

std::vector<Bytes> seeds() {
  std::vector<float> floats(40);
  for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(i) / 40.0f;
  Bytes pcm16(200), bytes8(50), bytes24(120), bytes32(160);
  for (std::size_t i = 0; i < pcm16.size(); ++i) pcm16[i] = static_cast<unsigned char>(i * 7);
  return {
      testing::wav_file({.channels = 2, .bits = 16}, pcm16),
      testing::wav_file({.channels = 1, .bits = 8, .list_chunk_first = true}, bytes8),
      testing::wav_file({.format = 0xFFFE, .channels = 2, .bits = 24}, bytes24),
      testing::wav_file({.format = 0xFFFE, .channels = 2, .bits = 32, .valid_bits = 24}, bytes32),
      testing::wav_file({.format = 0xFFFE, .channels = 1, .bits = 32, .sub_format = 3}, testing::le_float(floats)),
      testing::wav_file({.format = 3, .channels = 2, .bits = 32}, testing::le_float(floats)),
      testing::wav_file({.channels = 4, .bits = 32}, bytes32),
  };
}

Bytes mutate(Bytes file, std::mt19937& rng) {
  static constexpr std::array<std::uint32_t, 10> kInteresting{
      0, 1, 2, 3, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  const std::size_t header = std::min<std::size_t>(file.size(), 80);
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = rng() % header;
    if (rng() % 2 == 0) {
      file[at] = static_cast<unsigned char>(rng());
    } else {  // a 16- or 32-bit field set to a boundary value
      const std::uint32_t value = kInteresting[rng() % kInteresting.size()];
      const std::size_t width = rng() % 2 == 0 ? 2 : 4;
      for (std::size_t b = 0; b < width && at + b < file.size(); ++b) {
        file[at + b] = static_cast<unsigned char>(value >> (8 * b));
      }
    }
  }
  if (rng() % 3 == 0) file.resize(rng() % (file.size() + 1));
  return file;
}

TEST(WavReaderFuzz, MutatedHeadersAndTruncationsEndInAValue) {
  constexpr int kIterations = 100000;
  const int fd = memfd_create("wav-fuzz", 0);
  ASSERT_GE(fd, 0);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const auto inputs = seeds();
  std::mt19937 rng(20240611);
  int loaded = 0, failed = 0;
  std::size_t largest_file = 0;
  largest_allocation = 0;

  for (int i = 0; i < kIterations; ++i) {
    const Bytes file = mutate(inputs[static_cast<std::size_t>(i) % inputs.size()], rng);
    largest_file = std::max(largest_file, file.size());
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_EQ(pwrite(fd, file.data(), file.size(), 0), static_cast<ssize_t>(file.size()));

    auto buffer = AudioBuffer::load_wav(path);
    if (buffer) {
      ++loaded;
      ASSERT_FALSE(buffer->channels.empty()) << "iteration " << i;
      for (const auto& channel : buffer->channels) {
        ASSERT_EQ(channel.size(), buffer->frames()) << "iteration " << i;
        ASSERT_LE(channel.size(), file.size()) << "iteration " << i;
      }
    } else {
      ++failed;
      ASSERT_FALSE(buffer.error().chain().empty());
      for (const auto& message : buffer.error().chain()) ASSERT_FALSE(message.empty()) << "iteration " << i;
    }
  }
  close(fd);
  std::printf("loaded %d, failed %d, largest allocation %zu bytes\n", loaded, failed, largest_allocation.load());
  // Both outcomes are common, so the mutations reach past the first checks.
  EXPECT_GT(loaded, kIterations / 20);
  EXPECT_GT(failed, kIterations / 20);
  // Block buffers (256 KiB) and up to 65535 channel records; nothing near the
  // gigabytes a lying header declares.
  EXPECT_LT(largest_allocation.load(), 2u * 1024 * 1024 + 4 * largest_file);
}

}  // namespace
}  // namespace veltrum
