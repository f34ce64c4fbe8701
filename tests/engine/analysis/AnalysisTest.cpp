#include "Analysis.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "TestSignals.h"

namespace veltrum {
namespace {

using Channels = std::vector<std::vector<float>>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void expect_nothing_measured(const AnalysisResult& r, const char* what) {
  EXPECT_FALSE(r.key) << what;
  EXPECT_EQ(r.key_confidence, 0.0f) << what;
  EXPECT_FALSE(r.bpm) << what;
  EXPECT_FALSE(r.lufs) << what;
  EXPECT_FALSE(r.peak_db) << what;
}

void expect_finite(const AnalysisResult& r, const char* what) {
  EXPECT_TRUE(std::isfinite(r.key_confidence)) << what;
  for (const auto& v : {r.bpm, r.lufs, r.peak_db})
    if (v) {
      EXPECT_TRUE(std::isfinite(*v)) << what;
    }
}

// A C major triad with a click every 20 hops of 512 samples at 22050 Hz.
std::vector<float> song(std::uint32_t rate, double seconds = 8.0) {
  auto x = test::chord({60, 64, 67}, seconds, rate);
  const auto beat = test::clicks(20.0 * 512 * rate / 22050, seconds, rate);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += 0.5f * beat[i];
  return x;
}

TEST(Analyze, MeasuresAllFourProperties) {
  const auto x = song(44100);
  const auto r = analyze({x, x}, 44100);
  EXPECT_EQ(r.key, "C Major");
  EXPECT_GT(r.key_confidence, 0.0f);
  EXPECT_EQ(r.bpm, 129.0f);
  ASSERT_TRUE(r.lufs);
  EXPECT_LT(*r.lufs, 0.0f);
  ASSERT_TRUE(r.peak_db);
  EXPECT_LE(*r.peak_db, 20 * std::log10(1.1f));
}

TEST(Analyze, NothingToMeasure) {
  expect_nothing_measured(analyze({}, 48000), "no channels");
  expect_nothing_measured(analyze({{}, {0.5f}}, 48000), "empty first channel");
  for (std::size_t frames : {1, 100, 48000 * 3}) {
    const std::vector<float> silence(frames, 0.0f);
    expect_nothing_measured(analyze({silence, silence}, 48000), "silence");
  }
  const std::vector<float> nans(48000 * 3, kNaN);
  expect_nothing_measured(analyze({nans, nans}, 48000), "not a number throughout");
}

TEST(Analyze, ShortInputStillHasItsPeak) {
  // Tempo is only checked where the input is too short for it; the other
  // cases sit on the key's and the loudness' thresholds.
  struct Case {
    std::size_t frames;
    std::uint32_t rate;
    bool key;
    std::optional<bool> bpm;
    bool lufs;
  } cases[] = {
      {1, 44100, false, false, false},
      {8191, 44100, false, false, false},
      {8192, 44100, true, false, false},    // 4096 samples at 22050 Hz: 7 tempo frames
      {7679, 22050, false, false, false},   // 13 tempo frames
      {8819, 22050, true, std::nullopt, false},
      {8820, 22050, true, std::nullopt, true},  // 19200 samples at 48 kHz: one loudness block
      {17639, 44100, true, std::nullopt, false},
      {17640, 44100, true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto x = song(c.rate, 1.0);
    const std::vector<float> part(x.begin() + 1, x.begin() + 1 + c.frames);  // sample 0 of a sine is 0
    const auto r = analyze({part}, c.rate);
    EXPECT_EQ(r.key.has_value(), c.key) << c.frames << " at " << c.rate;
    if (c.bpm) {
      EXPECT_EQ(r.bpm.has_value(), *c.bpm) << c.frames << " at " << c.rate;
    }
    EXPECT_EQ(r.lufs.has_value(), c.lufs) << c.frames << " at " << c.rate;
    EXPECT_TRUE(r.peak_db) << c.frames << " at " << c.rate;
    expect_finite(r, "short");
  }
}

TEST(Analyze, PeakInDecibelsOfFullScale) {
  struct Case {
    Channels channels;
    float db;
  } cases[] = {
      {{{1.0f, -1.0f, 1.0f, -1.0f}}, 0.0f},
      {{{0.5f, -0.5f, 0.5f, -0.5f}}, -6.0206f},
      {{{0.1f}, {-0.25f, 0.0f}}, -12.0412f},                   // every channel counts
      {{{0.5f, kNaN, -kInf}, {kInf, 0.125f}}, -6.0206f},       // values that are not finite are skipped
      {{{0, 0}, {0}, {0}, {0}, {0}, {-0.001f}}, -60.0f},        // the sixth channel too
  };
  for (const auto& c : cases) {
    const auto r = analyze(c.channels, 48000);
    ASSERT_TRUE(r.peak_db);
    EXPECT_NEAR(*r.peak_db, c.db, 1e-4f);
  }
  EXPECT_EQ(*sample_peak_db({{1.0f}}), 0.0f);
  EXPECT_FALSE(sample_peak_db({{kNaN, kInf, 0.0f}}));
}

// The largest magnitude is taken several samples at a time: wherever the
// largest or a value that is not finite stands, and whatever the length, it
// is what one sample at a time gives.
TEST(Analyze, LargestMagnitudeWhereverItStands) {
  for (std::size_t length = 1; length <= 13; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const float odd : {-0.75f, 0.75f, kNaN, -kNaN, kInf, -kInf}) {
        std::vector<float> x(length);
        for (std::size_t i = 0; i < length; ++i) x[i] = (i % 2 ? -0.01f : 0.02f) * float(i % 5);
        x[at] = odd;
        float one_at_a_time = 0.0f;
        for (float v : x)
          if (std::isfinite(v)) one_at_a_time = std::max(one_at_a_time, std::fabs(v));
        SCOPED_TRACE(testing::Message() << "length " << length << ", " << odd << " at " << at);
        EXPECT_EQ(largest_magnitude(x, 0.0f), one_at_a_time);
        if (std::isfinite(odd)) EXPECT_EQ(one_at_a_time, 0.75f);
        EXPECT_EQ(largest_magnitude(x, 0.9f), 0.9f);
      }
    }
  }
}

TEST(Analyze, NonFiniteSamplesNeverReachTheResult) {
  auto x = song(48000, 6.0);
  for (float bad : {kNaN, kInf, -kInf}) {
    auto y = x;
    y[100000] = bad;
    const auto r = analyze({y, x}, 48000);
    expect_finite(r, "one bad sample");
    EXPECT_FALSE(r.key);  // the key frames over the sample cannot be measured
    ASSERT_TRUE(r.peak_db);
  }
}

TEST(Analyze, MonoStereoAndSixChannels) {
  const auto x = song(48000, 6.0);
  const auto mono = analyze({x}, 48000), stereo = analyze({x, x}, 48000);
  EXPECT_EQ(mono.key, stereo.key);
  EXPECT_EQ(mono.bpm, stereo.bpm);
  EXPECT_EQ(mono.peak_db, stereo.peak_db);
  EXPECT_NEAR(*stereo.lufs - *mono.lufs, 3.01f, 0.01f);

  // Loudness from channels 0 and 1 only; the mix for key and tempo, and the
  // peak, take all six.
  const std::vector<float> silence(x.size(), 0.0f);
  const auto six = analyze({x, x, silence, silence, silence, silence}, 48000);
  EXPECT_EQ(six.lufs, stereo.lufs);
  EXPECT_EQ(six.key, "C Major");
  EXPECT_EQ(six.bpm, 129.0f);
  EXPECT_EQ(six.peak_db, stereo.peak_db);
}

TEST(MonoMix, AveragesOverTheShortestChannel) {
  EXPECT_EQ(mono_mix({{1, 2, 3}, {3, 4}}), (std::vector<float>{2, 3}));
  EXPECT_EQ(mono_mix({{0.5f, -1}}), (std::vector<float>{0.5f, -1}));
  EXPECT_TRUE(mono_mix({}).empty());
}

// The job server runs one analysis per job thread.
TEST(Analyze, RunsOnSeveralThreadsAtOnce) {
  const std::uint32_t rates[] = {22050, 44100, 48000, 96000};
  std::vector<AnalysisResult> serial, parallel(4);
  std::vector<std::vector<float>> inputs;
  for (auto rate : rates) {
    inputs.push_back(song(rate, 3.0));
    serial.push_back(analyze({inputs.back()}, rate));
  }
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { parallel[t] = analyze({inputs[t]}, rates[t]); });
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < 4; ++t) {
    EXPECT_EQ(parallel[t].key, serial[t].key);
    EXPECT_EQ(parallel[t].key_confidence, serial[t].key_confidence);
    EXPECT_EQ(parallel[t].bpm, serial[t].bpm);
    EXPECT_EQ(parallel[t].lufs, serial[t].lufs);
    EXPECT_EQ(parallel[t].peak_db, serial[t].peak_db);
  }
}

// Every measured value to the last bit, as the analysis gave it when it ran
// its stages one after the other on one thread: stereo and mono, several
// rates, music and noise.
TEST(Analyze, GivesTheSameBitsAsEver) {
  struct Case {
    const char* name;
    Channels channels;
    std::uint32_t rate;
    const char* key;
    std::uint32_t confidence, bpm, lufs, peak;  // the floats' bits
  };
  const auto pink = test::pink_noise(0.3, 6.0, 22050, 11);
  const auto chords = song(44100);
  auto other = song(48000, 5.0);
  for (float& v : other) v *= 0.7f;
  const Case cases[] = {
      {"stereo song at 44100 Hz", {chords, chords}, 44100, "C Major", 0x3d70fa42, 0x43010000, 0xc11f8b3d, 0x3f47e0b0},
      {"mono song at 48000 Hz", {other}, 48000, "C Major", 0x3da37477, 0x43010000, 0xc180a0d7, 0xc09d0835},
      {"three channels of noise at 22050 Hz", {pink, chords, pink}, 22050, "C Major", 0x3e558d13, 0x42b20000, 0xc152ab43, 0x3f47e0b0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = analyze(c.channels, c.rate);
    auto bits = [](std::optional<float> v) { return v ? std::bit_cast<std::uint32_t>(*v) : 0u; };
    EXPECT_EQ(r.key.value_or(""), c.key);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.key_confidence), c.confidence)
        << std::hex << "0x" << std::bit_cast<std::uint32_t>(r.key_confidence);
    EXPECT_EQ(bits(r.bpm), c.bpm) << std::hex << "0x" << bits(r.bpm);
    EXPECT_EQ(bits(r.lufs), c.lufs) << std::hex << "0x" << bits(r.lufs);
    EXPECT_EQ(bits(r.peak_db), c.peak) << std::hex << "0x" << bits(r.peak_db);
  }
}

}  // namespace
}  // namespace veltrum
