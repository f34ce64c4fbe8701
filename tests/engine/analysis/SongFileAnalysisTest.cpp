// A file measured while it is read gives what the loaded song gives, to the
// last bit, and the loader's errors.
#include "SongFileAnalysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>

#include "Analysis.h"
#include "AudioBuffer.h"
#include "TestSignals.h"
#include "WavFixture.h"

namespace veltrum {
namespace {

using veltrum::testing::Bytes;
using veltrum::testing::WavLayout;

// Owns a fresh temporary directory and deletes it with its contents when the test ends, including
// when an ASSERT returns early. A copy would delete the same directory, so keep one object per
// test.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "song-file-analysis-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
    // literal.
    path_ = ::mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Interleaved little-endian samples of `bits` (8, 16 or 24: integers; 32: floats).
Bytes sample_bytes(const std::vector<std::vector<float>>& channels, unsigned bits) {
  Bytes out;
  // The first channel sets the length, so the others must be at least as long.
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  for (std::size_t i = 0; i < frames; ++i) {
    for (const auto& channel : channels) {
      if (bits == 32) {
        // The float's bit pattern is stored unscaled and unclamped, low byte first whatever the
        // host's byte order.
        const auto word = std::bit_cast<std::uint32_t>(channel[i]);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(word >> (8 * b)));
        continue;
      }
      // Full scale is 2^(bits - 1) - 1, which is 32767 for 16 bits: 0.25 becomes 8191.75 and
      // rounds to 8192. Clamping to -1..1 keeps the lowest value at -32767.
      const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1.0;
      const auto value = static_cast<std::int32_t>(std::lround(std::clamp(double(channel[i]), -1.0, 1.0) * full));
      // WAV stores 8-bit samples unsigned with silence at 128, so -127..127 becomes 1..255. Wider
      // samples are signed: the conversion keeps the two's complement bits, and -1 in 24 bits is
      // written as ff ff ff.
      const auto word = static_cast<std::uint32_t>(bits == 8 ? value + 128 : value);
      for (unsigned b = 0; b < bits / 8; ++b) out.push_back(static_cast<unsigned char>(word >> (8 * b)));
    }
  }
  return out;
}

std::filesystem::path write_song(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels,
                                 std::uint32_t rate, std::uint16_t bits) {
  WavLayout layout;
  // In a WAV header, format 3 means IEEE float and 1 means integer PCM; it has to agree with the
  // samples that sample_bytes writes for the same bits.
  layout.format = bits == 32 ? 3 : 1;
  layout.channels = static_cast<std::uint16_t>(channels.size());
  layout.sample_rate = rate;
  layout.bits = bits;
  veltrum::testing::write_bytes(path, veltrum::testing::wav_file(layout, sample_bytes(channels, bits)));
  return path;
}

// Chords with a beat and a little noise: every measurement finds something.
std::vector<float> music(double seconds, std::uint32_t rate, unsigned seed) {
  auto x = test::chord({60, 64, 67}, seconds, rate);
  const auto beat = test::clicks(rate * 0.5, seconds, rate);
  const auto noise = test::pink_noise(0.05, seconds, rate, seed);
  // Only the noise depends on the seed, so the channels of one song share chord and beat without
  // being identical.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.8f * x[i] + 0.5f * beat[i] + noise[i];
  return x;
}

// Turns an absent value into a pattern of its own, so that absent matches absent and differs from
// any ordinary number. The pattern is itself a NaN, so a result with exactly those bits would pass
// for absent.
std::uint32_t bits_of(std::optional<float> v) { return v ? std::bit_cast<std::uint32_t>(*v) : 0xffffffffu; }

TEST(AnalyzeFile, GivesTheBitsOfTheLoadedSong) {
  Folder folder;
  struct Case {
    const char* name;
    std::vector<std::vector<float>> channels;
    std::uint32_t rate;
    std::uint16_t bits;
    bool measurable;  // key, tempo and loudness all found
  };
  const auto left = music(20.0, 44100, 1), right = music(20.0, 44100, 2);
  const Case cases[] = {
      // Longer than the ring between the decoder and the measurements.
      {"16-bit stereo, 20 s at 44100 Hz", {left, right}, 44100, 16, true},
      {"float mono, 6 s at 48000 Hz", {music(6.0, 48000, 3)}, 48000, 32, true},
      {"24-bit, three channels, 30 s at 22050 Hz",
       {music(30.0, 22050, 4), music(30.0, 22050, 5), music(30.0, 22050, 6)}, 22050, 24, true},
      {"8-bit stereo, 12 s at 96000 Hz", {music(12.0, 96000, 7), music(12.0, 96000, 8)}, 96000, 8, true},
      {"too short for all but the peak", {std::vector<float>(1000, 0.25f)}, 44100, 16, false},
      {"silence", {std::vector<float>(88200, 0.0f), std::vector<float>(88200, 0.0f)}, 44100, 16, false},
      {"no samples", {std::vector<float>{}, std::vector<float>{}}, 44100, 16, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each case its own file, since all of them share one folder.
    const auto path = write_song(folder / ("song" + std::to_string(n++) + ".wav"), c.channels, c.rate, c.bits);
    const auto loaded = AudioBuffer::load_wav(path);
    ASSERT_TRUE(loaded.has_value());
    // The reference is measured on the loaded file and not on c.channels, because writing 8, 16 or
    // 24 bits has already rounded the samples.
    const AnalysisResult whole = analyze(loaded->channels, loaded->sample_rate);
    const auto streamed = analyze_file(path);
    ASSERT_TRUE(streamed.has_value()) << streamed.error().report();
    // Without this, two results that both found nothing would compare equal and the case would
    // prove little.
    if (c.measurable) {
      EXPECT_TRUE(whole.key && whole.bpm && whole.lufs && whole.peak_db);
    }
    EXPECT_EQ(streamed->key, whole.key);
    // Comparing bit patterns is stricter than ==, which would accept 0.0 for -0.0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(streamed->key_confidence), std::bit_cast<std::uint32_t>(whole.key_confidence));
    EXPECT_EQ(bits_of(streamed->bpm), bits_of(whole.bpm));
    EXPECT_EQ(bits_of(streamed->lufs), bits_of(whole.lufs));
    EXPECT_EQ(bits_of(streamed->peak_db), bits_of(whole.peak_db));
  }
}

TEST(AnalyzeFile, ReportsWhatLoadingTheSongWouldReport) {
  Folder folder;
  WavLayout declared_longer;
  // The header promises 4000 data bytes, but two channels of two 16-bit samples supply only 8.
  declared_longer.declared_data_bytes = 4000;
  veltrum::testing::write_bytes(folder / "short.wav",
                                veltrum::testing::wav_file(declared_longer, sample_bytes({{0.1f, 0.2f}, {0.3f, 0.4f}}, 16)));
  WavLayout odd_rate;
  // The 400 data bytes are really present here; the rate of 10 Hz is what sets this file apart.
  odd_rate.sample_rate = 10;
  veltrum::testing::write_bytes(folder / "slow.wav", veltrum::testing::wav_file(odd_rate, Bytes(400, 0)));
  // missing.wav is never written, so opening it has to fail.
  for (const auto& path : {folder / "missing.wav", folder / "short.wav", folder / "slow.wav"}) {
    SCOPED_TRACE(path.string());
    const auto loaded = AudioBuffer::load_wav(path);
    const auto streamed = analyze_file(path);
    // Both must have failed before error() is read, as it may only be used when there is no value.
    ASSERT_FALSE(loaded.has_value());
    ASSERT_FALSE(streamed.has_value());
    EXPECT_EQ(streamed.error().chain(), loaded.error().chain());
  }
}

}  // namespace
}  // namespace veltrum
