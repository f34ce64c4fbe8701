// The analysis reads songs a stretch at a time; every streamed stage must
// give the same bits as its whole-song form.
#include "Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Analysis.h"
#include "ConvertRate.h"
#include "FftPlan.h"
#include "KeyDetection.h"
#include "Spectrogram.h"
#include "TempoDetection.h"

namespace veltrum {
namespace {

// Joins the blocks in the order they are handed over. Each is copied, since a span does not own
// its samples.
std::vector<float> read_all(const Signal& signal, std::size_t block) {
  std::vector<float> all;
  for_each_block(signal, block, [&](std::span<const float> part) { all.insert(all.end(), part.begin(), part.end()); });
  return all;
}

// Compares bytes rather than values: 0.0 and -0.0 differ here, and identical NaN patterns match.
// The empty check comes first because an empty vector's data() may be null, which memcmp must not
// be given.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The seed fixes the samples, so a failing case repeats. One generator runs on through the
// channels, so each gets different noise.
std::vector<std::vector<float>> noise(std::size_t channels, std::size_t frames, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
  for (auto& channel : out)
    for (float& v : channel) v = value(random);
  return out;
}

TEST(Signal, MonoMixAndRateConversionsMatchTheirWholeSongForms) {
  struct Case {
    std::size_t channels, frames;
    std::uint32_t from, to;
  } cases[] = {
      {1, 50000, 44100, 22050}, {2, 50000, 44100, 48000}, {3, 40001, 48000, 22050},
      {2, 30000, 22050, 22050}, {2, 12345, 8000, 48000},  {6, 9999, 96000, 22050},
  };
  for (const auto& c : cases) {
    auto channels = noise(c.channels, c.frames, static_cast<unsigned>(c.frames));
    // With 50000 frames the second channel keeps 49993, and the mix must end there too.
    if (c.channels > 1) channels[1].resize(c.frames - 7);  // the mix goes by the shortest channel
    const std::vector<float> mono = mono_mix(channels);
    // Blocks of 1 put a boundary at every sample, while 1 << 20 is longer than any song here, so
    // it arrives in one piece. The result may not depend on where the cuts fall.
    for (const std::size_t block : {std::size_t{1}, std::size_t{1000}, std::size_t{4800}, std::size_t{1} << 20}) {
      EXPECT_TRUE(same_bits(read_all(mono_signal(channels), block), mono)) << c.frames << " block " << block;
      EXPECT_TRUE(same_bits(read_all(converted_signal(mono_signal(channels), c.from, c.to), block),
                            convert_rate(mono, c.from, c.to)))
          << c.from << " to " << c.to << " block " << block;
    }
  }
}

TEST(Signal, StreamedSpectraMatchTheWholeSongSpectrogram) {
  const auto channels = noise(2, 30000, 3);
  const std::vector<float> converted = convert_rate(mono_mix(channels), 44100, 22050);
  // Both forms share this plan; the whole-song spectra are finished before the streamed pass
  // reuses its buffers.
  FftPlan fft(1024);
  const auto whole = spectrogram(converted, fft, 1024, 512);
  std::size_t index = 0;
  const std::size_t count = spectrogram_each(converted_signal(mono_signal(channels), 44100, 22050), fft, 1024, 512,
                                             [&](std::span<const float> frame) {
                                               // Guards whole[index] below. A failed ASSERT leaves
                                               // only this callback, so index stops at whole.size()
                                               // and surplus frames have to show in the returned
                                               // count.
                                               ASSERT_LT(index, whole.size());
                                               EXPECT_TRUE(same_bits({frame.begin(), frame.end()}, whole[index]))
                                                   << "frame " << index;
                                               ++index;
                                             });
  // The count catches frames too many and index catches frames never delivered; the comparison
  // inside the callback would miss the latter.
  EXPECT_EQ(count, whole.size());
  EXPECT_EQ(index, whole.size());
}

TEST(Signal, StreamedAnalysisMatchesTheWholeSongStages) {
  const auto channels = noise(2, 5 * 44100, 11);
  // analyze takes the separate channels, while the stages below get the finished mono mix, so the
  // mixing is covered as well.
  const AnalysisResult streamed = analyze(channels, 44100);
  const std::vector<float> mono = mono_mix(channels);
  const auto key = detect_key(mono, 44100);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(streamed.key, key->key);
  EXPECT_EQ(streamed.key_confidence, key->confidence);
  EXPECT_EQ(streamed.bpm, detect_tempo(mono, 44100));
}

}  // namespace
}  // namespace veltrum
