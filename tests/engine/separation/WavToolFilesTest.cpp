// WAV files written by sox and ffmpeg (generated here from raw samples the
// test knows) load with the values the engine's divisors give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AudioBuffer.h"
#include "TemporaryFolder.h"
#include "WavFixture.h"

namespace veltrum {
namespace {

using testing::Bytes;

// One sample format described three ways: for the generator (bits), for sox and for ffmpeg. The
// descriptions must agree, or the tool would misread the raw stream.
struct Encoding {
  const char* name;       // for messages
  int bits;               // 0 for 32-bit float
  const char* sox_args;   // sox's raw input description
  const char* ffmpeg_in;  // ffmpeg's raw input format
  const char* ffmpeg_codec;
};

constexpr Encoding kU8{"u8", 8, "-e unsigned-integer -b 8", "u8", "pcm_u8"};
constexpr Encoding kS16{"s16", 16, "-e signed-integer -b 16", "s16le", "pcm_s16le"};
constexpr Encoding kS24{"s24", 24, "-e signed-integer -b 24", "s24le", "pcm_s24le"};
constexpr Encoding kS32{"s32", 32, "-e signed-integer -b 32", "s32le", "pcm_s32le"};
constexpr Encoding kF32{"f32", 0, "-e floating-point -b 32", "f32le", "pcm_f32le"};

// SoxPlain is sox with the output type wavpcm, which makes it write the plain format tag where Sox
// writes the extensible one.
enum class Tool { Sox, SoxPlain, Ffmpeg };

struct Case {
  Tool tool;
  Encoding encoding;
  int channels;
  std::uint16_t format_tag;  // what the tool writes: 1 PCM, 3 float, 0xFFFE extensible
};

// Sample k of the interleaved stream as the raw integer of `bits` bits (or a
// float in -1..1), spread over the whole range including both extremes.
std::int64_t integer_sample(int bits, std::size_t k) {
  // For 8 bits the range is -128 to 127. The 64-bit type is needed because the 32-bit range has
  // 2^32 values.
  const std::int64_t lo = -(std::int64_t{1} << (bits - 1)), hi = (std::int64_t{1} << (bits - 1)) - 1;
  if (k == 0) return lo;
  if (k == 1) return hi;
  // The odd multiplier scatters consecutive k over the range. With 8 bits, k = 2 gives a remainder
  // of 98, hence -128 + 98 = -30.
  return lo + static_cast<std::int64_t>((k * 2654435761u) % static_cast<std::uint64_t>(hi - lo + 1));
}
// The factor 0.999 keeps the values inside -1..1, so no tool has a reason to clip them.
float float_sample(std::size_t k) { return std::sin(static_cast<float>(k) * 0.37f) * 0.999f; }

Bytes raw_samples(const Encoding& e, std::size_t count) {
  Bytes out;
  for (std::size_t k = 0; k < count; ++k) {
    if (e.bits == 0) {
      const float f = float_sample(k);
      std::uint32_t u;
      std::memcpy(&u, &f, 4);
      // Shifting the copied bit pattern gives little-endian bytes whatever the host's byte order.
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(u >> (8 * b)));
      continue;
    }
    std::int64_t v = integer_sample(e.bits, k);
    // Moves -128..127 to 0..255.
    if (e.bits == 8) v += 128;  // unsigned in the raw stream as in the file
    for (int b = 0; b < e.bits / 8; ++b) out.push_back(static_cast<unsigned char>(v >> (8 * b)));
  }
  return out;
}

// Mirrors the loader's scaling. The 8-bit minimum becomes -128 / 127, slightly below -1, while the
// 32-bit divisor is 2^31, so that minimum is exactly -1.
float expected_value(const Encoding& e, std::size_t k) {
  if (e.bits == 0) return float_sample(k);
  const float divisor = e.bits == 8 ? 127.0f : e.bits == 16 ? 32767.0f : e.bits == 24 ? 8388607.0f : 2147483648.0f;
  return static_cast<float>(integer_sample(e.bits, k)) / divisor;
}

// The single quotes let paths contain spaces, but a path must not itself contain a single quote.
// Raw input has no header, so rate, format and channel count are all passed. sox gets -D to switch
// off dither, which would alter the samples.
std::string command(const Case& c, const std::string& raw, const std::string& wav) {
  const std::string channels = std::to_string(c.channels);
  if (c.tool == Tool::Ffmpeg) {
    return std::string("ffmpeg -nostdin -loglevel error -y -f ") + c.encoding.ffmpeg_in + " -ar 44100 -ac " +
           channels + " -i '" + raw + "' -c:a " + c.encoding.ffmpeg_codec + " '" + wav + "'";
  }
  return std::string("sox -D -t raw -r 44100 ") + c.encoding.sox_args + " -c " + channels + " '" + raw + "' " +
         (c.tool == Tool::SoxPlain ? "-t wavpcm " : "") + "'" + wav + "'";
}

// Walks the chunks from byte 12, after "RIFF", the size and "WAVE", and returns the first two
// bytes of "fmt ", or 0 if there is no such chunk.
std::uint16_t format_tag_of(const Bytes& file) {
  for (std::size_t i = 12; i + 10 <= file.size();) {
    const std::uint32_t length = file[i + 4] | (file[i + 5] << 8) | (file[i + 6] << 16) | (file[i + 7] << 24);
    if (std::memcmp(&file[i], "fmt ", 4) == 0) return static_cast<std::uint16_t>(file[i + 8] | (file[i + 9] << 8));
    // Skips the 8-byte chunk header, the content and the pad byte of an odd length: a 5-byte chunk
    // at 12 is followed by one at 26.
    i += 8 + length + (length & 1);
  }
  return 0;
}

TEST(WavToolFiles, LoadWithTheExpectedValues) {
  const Case cases[] = {
      {Tool::SoxPlain, kU8, 1, 1},      {Tool::SoxPlain, kU8, 2, 1},      {Tool::SoxPlain, kS16, 1, 1},
      {Tool::SoxPlain, kS16, 2, 1},     {Tool::SoxPlain, kS24, 2, 1},     {Tool::SoxPlain, kS32, 1, 1},
      {Tool::SoxPlain, kF32, 2, 3},     {Tool::Sox, kS24, 1, 0xFFFE},     {Tool::Sox, kS24, 2, 0xFFFE},
      {Tool::Sox, kS32, 2, 0xFFFE},     {Tool::Sox, kF32, 1, 3},          {Tool::Ffmpeg, kU8, 1, 1},
      {Tool::Ffmpeg, kU8, 2, 1},        {Tool::Ffmpeg, kS16, 1, 1},       {Tool::Ffmpeg, kS16, 2, 1},
      {Tool::Ffmpeg, kS16, 3, 0xFFFE},  {Tool::Ffmpeg, kS24, 1, 0xFFFE},  {Tool::Ffmpeg, kS24, 2, 0xFFFE},
      {Tool::Ffmpeg, kS32, 1, 0xFFFE},  {Tool::Ffmpeg, kS32, 2, 0xFFFE},  {Tool::Ffmpeg, kF32, 1, 0xFFFE},
      {Tool::Ffmpeg, kF32, 2, 0xFFFE},
  };
  pelorin::testing::TemporaryFolder folder;
  constexpr std::size_t kFrames = 1000;
  for (const auto& c : cases) {
    const std::string label = std::string(c.tool == Tool::Ffmpeg ? "ffmpeg " : c.tool == Tool::Sox ? "sox " : "sox wavpcm ") +
                              c.encoding.name + " x" + std::to_string(c.channels);
    const auto raw = folder / "in.raw";
    const auto wav = folder / "out.wav";
    const std::size_t count = kFrames * static_cast<std::size_t>(c.channels);
    testing::write_bytes(raw, raw_samples(c.encoding, count));
    // Without this, a tool that wrote nothing yet reported success would leave the previous case's
    // file to be checked.
    std::filesystem::remove(wav);
    ASSERT_EQ(std::system(command(c, raw.string(), wav.string()).c_str()), 0) << label;
    // Confirms that the tool produced the header form this case is meant to cover; otherwise a
    // load could succeed without exercising it.
    EXPECT_EQ(format_tag_of(testing::read_bytes(wav)), c.format_tag) << label;

    auto buffer = AudioBuffer::load_wav(wav);
    ASSERT_TRUE(buffer) << label << ": " << buffer.error().report();
    EXPECT_EQ(buffer->sample_rate, 44100u) << label;
    ASSERT_EQ(buffer->channels.size(), static_cast<std::size_t>(c.channels)) << label;
    ASSERT_EQ(buffer->frames(), kFrames) << label;
    // sox carries samples as 32-bit integers inside, so its float files
    // differ from the input by that rounding; everything else is exact.
    const float tolerance = c.tool != Tool::Ffmpeg && c.encoding.bits == 0 ? 1e-7f : 0.0f;
    for (std::size_t k = 0; k < count; ++k) {
      // Undoes the interleaving: with 3 channels, sample 7 is channel 1, frame 2.
      const float got = buffer->channels[k % c.channels][k / c.channels];
      ASSERT_NEAR(got, expected_value(c.encoding, k), tolerance) << label << " sample " << k;
    }
  }
}

}  // namespace
}  // namespace veltrum
