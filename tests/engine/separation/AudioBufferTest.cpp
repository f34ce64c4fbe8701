/*
 * Exercises audio buffers in memory and on disk: picking a stereo pair, linear resampling, and
 * reading and writing WAV files. The loading tests assemble a file from a layout and raw sample
 * bytes, store it in the fixture's temporary folder and load it into one float vector per channel.
 * The writing tests go the other way and inspect the bytes on disk or load them back. Failures are
 * compared as whole message chains, outermost context first, so rewording a message or adding a
 * context breaks them.
 */
#include "AudioBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "TemporaryFolder.h"
#include "WavFixture.h"

namespace veltrum {
namespace {

using testing::Bytes;
using testing::WavLayout;

TEST(AudioBuffer, FramesAndStereoPair) {
  // A default buffer has no channels at all, so both frames() and stereo() must cope without a
  // channel 0 to look at.
  AudioBuffer none;
  EXPECT_EQ(none.frames(), 0u);
  EXPECT_TRUE(none.stereo().first.empty());

  // A single channel serves as both left and right.
  AudioBuffer mono{{{1, 2, 3}}, 44100};
  EXPECT_EQ(mono.frames(), 3u);
  EXPECT_EQ(mono.stereo(), std::make_pair(std::vector<float>{1, 2, 3}, std::vector<float>{1, 2, 3}));

  // With more than two channels the first two are the pair and the rest are left out; nothing is
  // mixed down.
  AudioBuffer six{{{1}, {2}, {3}, {4}, {5}, {6}}, 48000};
  EXPECT_EQ(six.stereo(), std::make_pair(std::vector<float>{1}, std::vector<float>{2}));
}

TEST(ResampleLinear, LengthsFollowTheRoundingRule) {
  // The expected length is n * to / from, rounded to the nearest integer. The 2.5 row is the one
  // that tells rounding away from zero (3) from rounding to even (2); the row with 1 * 3 / 2 = 1.5
  // gives 2 under both rules.
  struct Case {
    std::size_t n;
    std::uint32_t from, to;
    std::size_t expected;
  } cases[] = {
      {0, 44100, 48000, 0},      {44100, 44100, 48000, 48000}, {48000, 48000, 44100, 44100},
      {7, 48000, 48000, 7},      {1, 2, 3, 2},                  {3, 1, 2, 6},
      {5, 4, 2, 3},  // 2.5 rounds away from zero
      {1000, 48000, 44100, 919},  // 918.75
      {919, 44100, 48000, 1000},  // 1000.2
  };
  for (const auto& c : cases) {
    std::vector<float> x(c.n, 0.25f);
    EXPECT_EQ(resample_linear(x, c.from, c.to).size(), c.expected) << c.n << " " << c.from << "->" << c.to;
  }
}

TEST(ResampleLinear, InterpolatesAndHoldsTheLastSample) {
  // Output i reads input position i * 1 / 2, so the positions are 0, 0.5, 1, 1.5, 2 and 2.5.
  // Position 1.5 lies halfway between 3 and 7 and gives 5; 2.5 has no right neighbour, so the last
  // sample, 7, is repeated.
  EXPECT_EQ(resample_linear({1, 3, 7}, 1, 2), (std::vector<float>{1, 2, 3, 5, 7, 7}));
  // Equal rates must give back exactly the input values, hence the exact comparison.
  const std::vector<float> same{0.1f, -0.2f, 0.3f};
  EXPECT_EQ(resample_linear(same, 48000, 48000), same);
}

TEST(ResampleLinear, ValuesAtChosenIndicesFrom48000To44100) {
  std::vector<float> ramp(48000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) * 0.5f;
  const auto out = resample_linear(ramp, 48000, 44100);
  ASSERT_EQ(out.size(), 44100u);
  const double step = 48000.0 / 44100.0;
  // Recomputes each value with the position in double and the blend in float, then demands exact
  // equality, so a change of precision or of the order of operations in resample_linear can fail
  // here. Index 44099 lands at about 47998.91, between the last two input samples, so the clamp to
  // 47999 changes nothing for these indices.
  for (std::size_t i : {0u, 1u, 147u, 22050u, 44099u}) {
    const double p = step * static_cast<double>(i);
    const auto j = static_cast<std::size_t>(std::floor(p));
    const float u = static_cast<float>(p - std::floor(p));
    const float a = ramp[std::min<std::size_t>(j, 47999)], b = ramp[std::min<std::size_t>(j + 1, 47999)];
    EXPECT_EQ(out[i], a + (b - a) * u) << i;
  }
  EXPECT_EQ(out[147], ramp[160]);  // 147 x 48000/44100 = 160 exactly
}

// GoogleTest constructs a new fixture object for each test, so every test works with its own
// TemporaryFolder object.
class WavFileTest : public ::testing::Test {
 protected:
  // Stores the bytes under the given name and returns the path to load. Calls that keep the
  // default name share one path, so a test has to load one file before it makes the next.
  std::filesystem::path file(const Bytes& bytes, const char* name = "in.wav") {
    const auto path = folder / name;
    testing::write_bytes(path, bytes);
    return path;
  }
  pelorin::testing::TemporaryFolder folder;
};

TEST_F(WavFileTest, IntegerSamplesUseTheDepthsDivisor) {
  // The divisor is the largest positive value of the depth: 127, 32767 or 8388607. Full positive
  // scale is therefore exactly 1, and the most negative value falls slightly below -1. 8-bit
  // samples are unsigned around 128, so 0 becomes -128 / 127 and 255 becomes 127 / 127. At 32 bits
  // the difference is too small for a float, and the ends come out as exactly -1 and 1.
  struct Case {
    std::uint16_t bits;
    Bytes data;
    std::vector<float> expected;
  } cases[] = {
      {8, {0, 128, 255}, {-128.0f / 127.0f, 0.0f, 1.0f}},
      {16, testing::le16({-32768, 32767, 16384}), {-32768.0f / 32767.0f, 1.0f, 16384.0f / 32767.0f}},
      {24, testing::le24({-8388608, 8388607, -1}), {-8388608.0f / 8388607.0f, 1.0f, -1.0f / 8388607.0f}},
      {32, testing::le32({std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 1 << 30}),
       {-1.0f, 1.0f, 0.5f}},
  };
  for (const auto& c : cases) {
    auto buffer = AudioBuffer::load_wav(file(testing::wav_file({.channels = 1, .bits = c.bits}, c.data)));
    ASSERT_TRUE(buffer) << buffer.error().report();
    ASSERT_EQ(buffer->channels.size(), 1u);
    EXPECT_EQ(buffer->channels[0], c.expected) << c.bits << " bits";
  }
  // Checks the expected quotients themselves: the lowest sample goes past -1 and is not clamped.
  EXPECT_FLOAT_EQ(-128.0f / 127.0f, -1.0078740f);
  EXPECT_FLOAT_EQ(-32768.0f / 32767.0f, -1.0000305f);
}

TEST_F(WavFileTest, StereoIsDealtOutToChannelsAndKeepsTheRate) {
  // Samples lie frame by frame, left then right: (100, -100), then (200, -200). Channel 0 thus
  // collects the first of each pair and channel 1 the second.
  auto buffer = AudioBuffer::load_wav(
      file(testing::wav_file({.channels = 2, .sample_rate = 22050}, testing::le16({100, -100, 200, -200}))));
  ASSERT_TRUE(buffer) << buffer.error().report();
  EXPECT_EQ(buffer->sample_rate, 22050u);
  EXPECT_EQ(buffer->channels[0], (std::vector<float>{100 / 32767.0f, 200 / 32767.0f}));
  EXPECT_EQ(buffer->channels[1], (std::vector<float>{-100 / 32767.0f, -200 / 32767.0f}));
}

TEST_F(WavFileTest, ExtensibleHeadersReadTheirSubFormat) {
  const std::array<float, 2> floats{0.25f, -3.5f};
  // In an extensible header the format tag is only a marker and the sub-format tells how to read
  // the samples. Here it says float, so -3.5 comes back unchanged although it lies outside -1 to
  // 1.
  auto f = AudioBuffer::load_wav(file(testing::wav_file(
      {.format = 0xFFFE, .channels = 1, .bits = 32, .sub_format = 3}, testing::le_float(floats))));
  ASSERT_TRUE(f) << f.error().report();
  EXPECT_EQ(f->channels[0], (std::vector<float>{0.25f, -3.5f}));

  // 24 valid bits in a 32-bit container sit in the upper three bytes.
  auto pcm = AudioBuffer::load_wav(file(testing::wav_file(
      {.format = 0xFFFE, .channels = 1, .bits = 32, .valid_bits = 24}, testing::le32({8388607 << 8, -256}))));
  ASSERT_TRUE(pcm) << pcm.error().report();
  // The divisor follows the valid bits, not the container: 8388607 << 8 moves down to 8388607 and
  // gives 1, and -256 moves down to -1 and gives -1 / 8388607.
  EXPECT_EQ(pcm->channels[0], (std::vector<float>{1.0f, -1.0f / 8388607.0f}));
}

TEST_F(WavFileTest, FloatSamplesAreTakenBitForBit) {
  // Negative zero, a subnormal, infinity, NaN and a value far above 1 are the ones that scaling,
  // clamping or flushing to zero would alter.
  const std::array<float, 5> values{-0.0f, 1e-40f, std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(), 123456.78f};
  auto buffer = AudioBuffer::load_wav(
      file(testing::wav_file({.format = 3, .channels = 1, .bits = 32}, testing::le_float(values))));
  ASSERT_TRUE(buffer) << buffer.error().report();
  ASSERT_EQ(buffer->channels[0].size(), values.size());
  // Compares bit patterns because float equality would reject NaN against itself and accept 0.0
  // for -0.0.
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(buffer->channels[0][i]), std::bit_cast<std::uint32_t>(values[i])) << i;
  }
}

TEST_F(WavFileTest, EmptyDataChunkGivesEmptyChannels) {
  // No samples still means three channels, each present and empty, so the channel count survives.
  auto buffer = AudioBuffer::load_wav(file(testing::wav_file({.channels = 3}, {})));
  ASSERT_TRUE(buffer) << buffer.error().report();
  EXPECT_EQ(buffer->channels, std::vector<std::vector<float>>(3));
  EXPECT_EQ(buffer->frames(), 0u);
  ASSERT_TRUE(buffer->write_wav(folder / "out.wav"));
  // The file is the bare header: 8 bytes for the RIFF tag and its size field, then the 60 bytes
  // which that field counts when there are no samples.
  EXPECT_EQ(std::filesystem::file_size(folder / "out.wav"), 68u);
}

TEST_F(WavFileTest, LoadErrorsCarryTheirMessageChain) {
  const auto at = [&](const char* name) { return (folder / name).string(); };
  Bytes no_riff = testing::wav_file({}, testing::le16({1, 2}));
  std::memcpy(no_riff.data(), "RIFX", 4);
  // A RIFF size of 12 covers "WAVE" (4) and an empty data chunk header (8), so the container is
  // consistent and only the fmt chunk is absent.
  Bytes no_fmt{'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0};
  Bytes short_file = testing::wav_file({}, testing::le16({1, 2, 3, 4}));
  // Drops 3 of the 8 data bytes while the header still declares 8, so the data ends in the middle
  // of the third sample.
  short_file.resize(short_file.size() - 3);

  struct Case {
    const char* name;
    Bytes bytes;  // empty: no file at all
    // The chain tells which stage failed. Problems found while the header is parsed sit under an
    // "opening WAV" context; a shortage found while samples are read stands alone, as do the depth
    // and channel count checks, which name the path in their own message. The declared size
    // 0xFFFFFFFE is a whole number of 2-byte frames, so that row gets past the length check and
    // fails only in reading.
    std::vector<std::string> chain;
  } cases[] = {
      {"missing.wav", {}, {"opening WAV " + at("missing.wav"), "No such file or directory"}},
      {"no-riff.wav", no_riff, {"opening WAV " + at("no-riff.wav"), "Ill-formed WAVE file: no RIFF tag found"}},
      {"no-fmt.wav", no_fmt, {"opening WAV " + at("no-fmt.wav"), "Ill-formed WAVE file: missing fmt chunk"}},
      {"12-bit.wav", testing::wav_file({.channels = 1, .bits = 12}, testing::le16({16, 32})),
       {"unsupported bit depth 12 in " + at("12-bit.wav")}},
      {"20-bit.wav", testing::wav_file({.channels = 1, .bits = 20}, testing::le24({16})),
       {"unsupported bit depth 20 in " + at("20-bit.wav")}},
      {"no-channels.wav", testing::wav_file({.channels = 0}, {}), {"WAV " + at("no-channels.wav") + " has no channels"}},
      {"short.wav", short_file, {"Failed to read enough bytes."}},
      {"empty.wav", Bytes{'R'}, {"opening WAV " + at("empty.wav"), "Failed to read enough bytes."}},
      {"double.wav", testing::wav_file({.format = 3, .channels = 1, .bits = 64}, Bytes(8)),
       {"opening WAV " + at("double.wav"), "The wave format of the file is not supported."}},
      {"odd-length.wav", testing::wav_file({.channels = 2}, testing::le16({1, 2, 3})),
       {"opening WAV " + at("odd-length.wav"), "Ill-formed WAVE file: invalid data chunk length"}},
      {"adpcm.wav", testing::wav_file({.format = 2, .channels = 1, .bits = 4}, Bytes(4)),
       {"opening WAV " + at("adpcm.wav"), "The wave format of the file is not supported."}},
      {"lying-size.wav", testing::wav_file({.channels = 1, .declared_data_bytes = 0xFFFFFFFE}, testing::le16({1})),
       {"Failed to read enough bytes."}},
  };
  for (const auto& c : cases) {
    // A row without bytes gets a path where nothing was written. The "empty.wav" row therefore
    // holds one byte, or it would count as a missing file.
    const auto path = c.bytes.empty() ? folder / c.name : file(c.bytes, c.name);
    auto buffer = AudioBuffer::load_wav(path);
    ASSERT_FALSE(buffer) << c.name;
    EXPECT_EQ(buffer.error().chain(), c.chain) << c.name;
  }
}

// The header the writer produces for 2 channels at 48000 Hz with 3 frames.
const Bytes kStereoHeader{
    'R', 'I', 'F', 'F', 84, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0, 0,  // RIFF size 60 + 24
    0xFE, 0xFF, 2, 0, 0x80, 0xBB, 0, 0,  // extensible, 2 channels, 48000 Hz
    0x00, 0xDC, 0x05, 0,                  // byte rate 384000
    8, 0, 32, 0, 22, 0, 32, 0,            // block align, bits, extension size, valid bits
    3, 0, 0, 0,                           // speaker mask: two lowest bits
    3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71,  // IEEE float GUID
    'd', 'a', 't', 'a', 24, 0, 0, 0};

TEST_F(WavFileTest, WriterHeaderMatchesTheLayoutByteForByte) {
  AudioBuffer buffer{{{0.5f, -0.5f, 1.0f}, {0.0f, 0.25f, -1.0f}}, 48000};
  ASSERT_TRUE(buffer.write_wav(folder / "out.wav"));
  const Bytes bytes = testing::read_bytes(folder / "out.wav");
  // 3 frames x 2 channels x 4 bytes make 24 bytes of samples after the 68-byte header.
  ASSERT_EQ(bytes.size(), 68u + 24u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 68), kStereoHeader);
  // Written frame by frame: sample 0 of both channels, then sample 1, then sample 2.
  const std::array<float, 6> interleaved{0.5f, 0.0f, -0.5f, 0.25f, 1.0f, -1.0f};
  EXPECT_EQ(Bytes(bytes.begin() + 68, bytes.end()), testing::le_float(interleaved));
}

TEST_F(WavFileTest, SpeakerMaskSetsOneBitPerChannelUpToEighteen) {
  // 1 channel gives mask 1, 6 give 0x3F and 18 give 0x3FFFF. With 20 the mask stays at 0x3FFFF, so
  // the last two channels have no speaker bit.
  for (std::size_t channels : {1u, 6u, 18u, 20u}) {
    AudioBuffer buffer{std::vector<std::vector<float>>(channels, {0.0f}), 44100};
    ASSERT_TRUE(buffer.write_wav(folder / "mask.wav"));
    const Bytes bytes = testing::read_bytes(folder / "mask.wav");
    // The mask follows 12 bytes of RIFF header, 8 of chunk header, 16 of basic format fields and 2
    // each for extension size and valid bits, hence offset 40, lowest byte first.
    const std::uint32_t mask = bytes[40] | (bytes[41] << 8) | (bytes[42] << 16) | (bytes[43] << 24);
    EXPECT_EQ(mask, (1u << std::min<std::size_t>(channels, 18)) - 1) << channels;
  }
}

TEST_F(WavFileTest, RoundTripIsBitExact) {
  AudioBuffer buffer{{{}, {}, {}}, 96000};
  for (int i = 0; i < 70000; ++i) {  // more than one write block
    buffer.channels[0].push_back(std::sin(i * 0.01f));
    // The product is unsigned and wraps at 32 bits, which scatters the values over all kinds of
    // bit patterns, NaNs included.
    buffer.channels[1].push_back(std::bit_cast<float>(static_cast<std::uint32_t>(i * 2654435761u)));
    buffer.channels[2].push_back(static_cast<float>(i) - 35000.5f);
  }
  ASSERT_TRUE(buffer.write_wav(folder / "round.wav"));
  auto back = AudioBuffer::load_wav(folder / "round.wav");
  ASSERT_TRUE(back) << back.error().report();
  EXPECT_EQ(back->sample_rate, 96000u);
  ASSERT_EQ(back->channels.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) {
    ASSERT_EQ(back->channels[c].size(), buffer.channels[c].size());
    // Bytes are compared because a NaN never equals itself. The size check just before keeps
    // memcmp inside both vectors.
    EXPECT_EQ(std::memcmp(back->channels[c].data(), buffer.channels[c].data(), 4 * buffer.channels[c].size()), 0);
  }
}

TEST_F(WavFileTest, ChannelsArePaddedOrCutToChannelZero) {
  // Channel 0 alone sets the frame count: a shorter channel is filled up with zeros, a longer one
  // loses its tail.
  AudioBuffer shorter{{{1, 2, 3}, {4}}, 8000};
  ASSERT_TRUE(shorter.write_wav(folder / "pad.wav"));
  EXPECT_EQ(AudioBuffer::load_wav(folder / "pad.wav")->channels,
            (std::vector<std::vector<float>>{{1, 2, 3}, {4, 0, 0}}));

  AudioBuffer longer{{{1}, {4, 5, 6}}, 8000};
  ASSERT_TRUE(longer.write_wav(folder / "cut.wav"));
  EXPECT_EQ(AudioBuffer::load_wav(folder / "cut.wav")->channels, (std::vector<std::vector<float>>{{1}, {4}}));
}

// The step that fails decides the context: "creating" when the file cannot be opened, "finalizing"
// when the last flush fails, and none while samples are written. /dev/full is a device that
// refuses written data with "No space left on device", so the test needs a system that has it.
TEST_F(WavFileTest, WriteErrorsCarryTheirMessageChain) {
  const auto missing_dir = folder / "no" / "such.wav";
  auto created = AudioBuffer{{{0.0f}}, 44100}.write_wav(missing_dir);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().chain(),
            (std::vector<std::string>{"creating WAV " + missing_dir.string(), "No such file or directory"}));

  // A full device takes the small file into its buffer and fails on flush...
  auto finalized = AudioBuffer{{{0.0f}}, 44100}.write_wav("/dev/full");
  ASSERT_FALSE(finalized);
  EXPECT_EQ(finalized.error().chain(),
            (std::vector<std::string>{"finalizing WAV /dev/full", "No space left on device"}));

  // ...and a long one while the samples are written, without a context line.
  AudioBuffer big{{std::vector<float>(1 << 20, 0.5f)}, 44100};
  auto written = big.write_wav("/dev/full");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().chain(), (std::vector<std::string>{"No space left on device"}));
}

TEST_F(WavFileTest, AudioTheHeaderCannotDescribeIsRefusedBeforeCreatingTheFile) {
  const auto path = folder / "huge.wav";
  // 16383 channels x 65600 frames x 4 bytes is just over the 32-bit RIFF size;
  // only channel 0 holds samples, the others are padded.
  AudioBuffer huge{std::vector<std::vector<float>>(16383), 44100};
  // The samples would take 4,298,899,200 bytes against a 32-bit limit of 4,294,967,295, yet the
  // test allocates only 262,400 bytes for them.
  huge.channels[0].resize(65600);
  auto result = huge.write_wav(path);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().chain(),
            (std::vector<std::string>{"creating WAV " + path.string(),
                                      "65600 frames of 16383 channels exceed the 4 GiB a WAV file can hold"}));
  EXPECT_FALSE(std::filesystem::exists(path));

  // A frame's byte count is a 16-bit header field: 16383 x 4 = 65532 still fits, 16384 x 4 = 65536
  // does not.
  AudioBuffer wide{std::vector<std::vector<float>>(16384), 44100};
  EXPECT_EQ(wide.write_wav(path).error().chain().back(), "16384 channels do not fit in a WAV header (at most 16383)");
  // Here the byte rate overflows its 32-bit field: 600000000 x 2 channels x 4 bytes is 4.8
  // billion.
  AudioBuffer fast{{{0.0f}, {0.0f}}, 600000000};
  EXPECT_FALSE(fast.write_wav(path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace veltrum
