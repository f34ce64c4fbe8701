// The stem files "separate" writes, byte for byte. The expected digests are
// those of the stems the program wrote while it held the song and its stems
// whole in memory, so any change to a single bit of a stem shows here: integer and
// float inputs, mono and several channels, the model's rate and others (the
// conversion in and out), songs of several segments with a partial last one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EngineFixtures.h"
#include "WavFixture.h"

namespace veltrum::testing {
namespace {

using pelorin::testing::TemporaryFolder;

// FNV-1a, 64 bits.
std::uint64_t digest(const Bytes& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

// Samples from a fixed linear congruential sequence, in the file's format.
Bytes samples(const WavLayout& layout, std::size_t frames, std::uint32_t seed) {
  Bytes data;
  const std::size_t count = frames * layout.channels;
  data.reserve(count * layout.bits / 8);
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Loud and quiet stretches, so that the values span many exponents.
    const std::int32_t loud = (i / 4096) % 3 == 0 ? 1 : 64;
    const std::int32_t value = static_cast<std::int32_t>(seed) / loud;
    if (layout.format == 3) {
      const float f = static_cast<float>(value) / 2147483648.0f;
      const auto more = le_float(std::span<const float>(&f, 1));
      data.insert(data.end(), more.begin(), more.end());
    } else {
      for (int b = 0; b < layout.bits / 8; ++b)
        data.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (32 - layout.bits + 8 * b)));
    }
  }
  return data;
}

struct Case {
  const char* name;
  WavLayout layout;
  std::size_t frames;
  std::optional<const char*> model;
  std::array<std::uint64_t, 6> expected;  // drums, bass, other, vocals, guitar, piano
};

TEST(SeparateOutput, StemFilesKeepEveryByte) {
  const Case cases[] = {
      {"stereo 16-bit at 44100 Hz, four segments, gain model",
       {.format = 1, .channels = 2, .sample_rate = 44100, .bits = 16},
       700001,
       "gain.onnx",
       {0x8277461adcdb1a35ull, 0x46b466fcc8f8d04eull, 0x28cfb3a443ff51cull,
        0x4e1ec79827935931ull, 0xaa2201739ba47676ull, 0x719baef1e973da3ull}},
      {"mono 24-bit at 48000 Hz, converted in and out, gain model",
       {.format = 1, .channels = 1, .sample_rate = 48000, .bits = 24},
       500000,
       "gain.onnx",
       {0xbaf5680f8aa0f1dull, 0x653764bfaafc05e9ull, 0xefed5f1d3ac5c4b9ull,
        0x49e08f0fe01956ddull, 0x75df22d0c3e38a59ull, 0xf04dfaf5bec58f6dull}},
      {"six float channels at 32000 Hz, position model",
       {.format = 3, .channels = 6, .sample_rate = 32000, .bits = 32},
       400003,
       "position.onnx",
       {0xc96fe859378197dull, 0xc96fe859378197dull, 0xc96fe859378197dull,
        0xc96fe859378197dull, 0xc96fe859378197dull, 0xc96fe859378197dull}},
      {"three 16-bit channels at 22050 Hz, no model",
       {.format = 1, .channels = 3, .sample_rate = 22050, .bits = 16},
       100003,
       std::nullopt,
       {0x62728c726bc95b66ull, 0x62728c726bc95b66ull, 0x62728c726bc95b66ull,
        0x62728c726bc95b66ull, 0x62728c726bc95b66ull, 0x62728c726bc95b66ull}},
  };
  TemporaryFolder folder;
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = folder / "song.wav";
    write_bytes(input, wav_file(c.layout, samples(c.layout, c.frames, seed++)));
    const auto out = folder / "stems";
    std::vector<std::string> args{"separate", input.string(), "-o", out.string()};
    if (c.model) {
      args.push_back("-m");
      args.push_back(model(*c.model));
    }
    const auto run = run_veltrum(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const char* stems[] = {"drums", "bass", "other", "vocals", "guitar", "piano"};
    for (std::size_t s = 0; s < 6; ++s) {
      EXPECT_EQ(digest(read_bytes(out / (std::string(stems[s]) + ".wav"))), c.expected[s])
          << stems[s] << std::hex << " 0x" << digest(read_bytes(out / (std::string(stems[s]) + ".wav")));
    }
    std::filesystem::remove_all(out);
  }
}

}  // namespace
}  // namespace veltrum::testing
