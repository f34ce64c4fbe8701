/*
 * Runs small ONNX models whose output can be predicted through the whole separation: resampling,
 * cutting into segments, inference, overlap-add and progress reports. The gain model scales the
 * input by a factor per stem, and the position model returns sample indices, which exposes errors
 * in segment placement. Two helpers load a model and run it while recording progress. The last
 * tests capture the log and change the environment to see how a CoreML request is handled.
 */
#include "OnnxSeparator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SeparationModels.h"
#include "log/Logger.h"

namespace veltrum {
namespace {

using testing::separation_model;
using testing::test_song;

// Returns null after recording a failure. ADD_FAILURE does not end the test, so the caller must
// assert on the pointer before using it.
std::unique_ptr<OnnxSeparator> load(const char* name) {
  auto separator = OnnxSeparator::load(separation_model(name));
  if (!separator) ADD_FAILURE() << separator.error().report();
  return separator ? std::move(*separator) : nullptr;
}

struct Run {
  Result<StemBuffers> stems;
  std::vector<float> progress;
};

Run separate(const Separator& separator, const AudioBuffer& song) {
  // Starts out as an error, so a run that never happened cannot pass for an empty success.
  Run run{std::unexpected(Error("not run")), {}};
  run.stems = separator.separate_with_progress(song, [&](float p) { run.progress.push_back(p); });
  return run;
}

TEST(OnnxSeparator, GainModelKeepsStemOrderAndChannels) {
  auto separator = load("gain.onnx");
  ASSERT_TRUE(separator);
  // Two segments reach up to 231525 + 308700 = 540225 samples; one more forces a third.
  const AudioBuffer song = test_song(540226);  // three segments
  auto run = separate(*separator, song);
  ASSERT_TRUE(run.stems) << run.stems.error().report();
  ASSERT_EQ(run.stems->size(), 6u);
  for (std::size_t s = 0; s < 6; ++s) {
    const auto& [stem, buffer] = (*run.stems)[s];
    EXPECT_EQ(stem, kStems[s]);
    EXPECT_EQ(buffer.sample_rate, 44100u);
    ASSERT_EQ(buffer.channels.size(), 2u);
    // Each stem has a different factor, so swapped stems show up as wrong values. The tolerance
    // grows with the factor.
    const float gain = static_cast<float>(s + 1);
    for (std::size_t c = 0; c < 2; ++c) {
      ASSERT_EQ(buffer.channels[c].size(), song.frames());
      // Stem 0 is the identity: overlap-add gives the input back.
      for (std::size_t i = 0; i < song.frames(); ++i) {
        ASSERT_NEAR(buffer.channels[c][i], gain * song.channels[c][i], 1e-6f * gain) << s << " " << c << " " << i;
      }
    }
  }
}

TEST(OnnxSeparator, SegmentCountShowsInTheProgress) {
  auto separator = load("gain.onnx");
  ASSERT_TRUE(separator);
  // A segment covers 308700 samples and the next starts 231525 later. 1000000 frames leave 691300
  // after the first segment, which takes three more, so progress moves in quarters. A song of 0
  // frames still counts as one segment and reports 1.
  struct Case {
    std::size_t frames;
    std::vector<float> progress;
  } cases[] = {
      {0, {1.0f}},           {1, {1.0f}},           {308700, {1.0f}},
      {308701, {0.5f, 1.0f}}, {540225, {0.5f, 1.0f}}, {10 * 44100, {0.5f, 1.0f}},
      {1000000, {0.25f, 0.5f, 0.75f, 1.0f}},
  };
  for (const auto& c : cases) {
    auto run = separate(*separator, test_song(c.frames));
    ASSERT_TRUE(run.stems) << run.stems.error().report();
    EXPECT_EQ(run.progress, c.progress) << c.frames;
    for (const auto& [stem, buffer] : *run.stems) {
      ASSERT_EQ(buffer.channels.size(), 2u);
      EXPECT_EQ(buffer.channels[0].size(), c.frames);
      EXPECT_EQ(buffer.channels[1].size(), c.frames);
    }
  }
}

// What overlap-add of the position model (every output value is its index in
// the segment) gives at sample i, worked out in double precision.
double blended_position(std::size_t i, std::size_t frames) {
  // Adding 231524, the hop less one, makes the integer division round up, so a partly filled hop
  // gets its own segment.
  const std::size_t segments = frames <= 308700 ? 1 : 1 + (frames - 308700 + 231524) / 231525;
  double sum = 0, weight = 0;
  for (std::size_t k = 0; k < segments; ++k) {
    const std::size_t start = k * 231525;
    if (i < start || i >= start + 308700) continue;
    const std::size_t l = i - start;
    // The weight rises over 77175 samples, stays at 1, then falls over the last 77175. Sample
    // 300000 is index 300000 in segment 0 with weight 0.113 and index 68475 in segment 1 with
    // weight 0.887, which blends to about 94575.
    const double w = l < 77175 ? (l + 0.5) / 77175 : l < 231525 ? 1.0 : (308700.0 - l) / 77175;
    sum += w * static_cast<double>(l);
    weight += w;
  }
  // The smallest weight a covered sample can have is 0.5 / 77175, about 6.5e-6, so the floor
  // leaves it alone.
  return sum / std::max(weight, 1e-6);
}

TEST(OnnxSeparator, PositionModelShowsWindowHopAndOverlapAdd) {
  auto separator = load("position.onnx");
  ASSERT_TRUE(separator);
  constexpr std::size_t kFrames = 1000000;
  auto run = separate(*separator, test_song(kFrames));
  ASSERT_TRUE(run.stems) << run.stems.error().report();
  for (const auto& [stem, buffer] : *run.stems) {
    for (const auto& channel : buffer.channels) {
      ASSERT_EQ(channel.size(), kFrames);
      // A hop or window off by one sample moves these values by about 1.
      for (std::size_t i = 0; i < kFrames; i += 97) {
        ASSERT_NEAR(channel[i], blended_position(i, kFrames), 0.25) << i;
      }
      EXPECT_NEAR(channel[300000], blended_position(300000, kFrames), 0.25);
      // Segment 0 ends at 308700 and segment 2 starts at 463050, so nothing is blended and the
      // value is the plain index 168475.
      EXPECT_NEAR(channel[400000], 400000 - 231525, 0.05);  // inside segment 1 alone
    }
  }
}

TEST(OnnxSeparator, OtherRatesAreConvertedInAndOut) {
  auto separator = load("gain.onnx");
  ASSERT_TRUE(separator);
  const AudioBuffer song = test_song(48001, 48000);
  auto run = separate(*separator, song);
  ASSERT_TRUE(run.stems) << run.stems.error().report();
  // 48001 samples become 44101 at the model's rate (44100.92 rounded) and 48001 again on the way
  // back (48001.09 rounded).
  const auto there = resample_linear(song.channels[1], 48000, 44100);
  const auto back = resample_linear(there, 44100, 48000);
  EXPECT_EQ(back.size(), static_cast<std::size_t>(std::round(std::round(48001 * 44100.0 / 48000) * 48000 / 44100)));
  // The first stem has gain 1, so its output must equal the input after the two conversions alone.
  const AudioBuffer& drums = run.stems->front().second;
  EXPECT_EQ(drums.sample_rate, 48000u);
  ASSERT_EQ(drums.channels[1].size(), back.size());
  for (std::size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(drums.channels[1][i], back[i], 1e-6f) << i;
}

TEST(OnnxSeparator, UsesTheFirstTwoChannelsOrMonoTwice) {
  auto separator = load("gain.onnx");
  ASSERT_TRUE(separator);
  const AudioBuffer six = test_song(1000, 44100, 6);
  const AudioBuffer two{{six.channels[0], six.channels[1]}, 44100};
  auto from_six = separator->separate(six);
  auto from_two = separator->separate(two);
  ASSERT_TRUE(from_six && from_two);
  for (std::size_t s = 0; s < 6; ++s) EXPECT_EQ((*from_six)[s].second.channels, (*from_two)[s].second.channels);

  auto mono = separator->separate(test_song(1000, 44100, 1));
  ASSERT_TRUE(mono);
  for (const auto& [stem, buffer] : *mono) EXPECT_EQ(buffer.channels[0], buffer.channels[1]);

  // A right channel shorter than the left is taken as silence where it ends.
  AudioBuffer ragged = test_song(1000);
  // Channel 0 still sets the length of 1000; index 9 is the last real sample on the right and
  // index 10 the first filled in.
  ragged.channels[1].resize(10);
  auto padded = separator->separate(ragged);
  ASSERT_TRUE(padded);
  const auto& right = padded->front().second.channels[1];
  ASSERT_EQ(right.size(), 1000u);
  EXPECT_NEAR(right[9], ragged.channels[1][9], 1e-6f);
  EXPECT_EQ(right[10], 0.0f);
}

TEST(OnnxSeparator, LoadErrorsAreRuntimeErrors) {
  for (const char* name : {"missing.onnx", "junk.onnx"}) {
    auto separator = OnnxSeparator::load(separation_model(name));
    ASSERT_FALSE(separator) << name;
    EXPECT_EQ(separator.error().chain().size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(separator.error().message().rfind("ort: ", 0), 0u) << separator.error().message();
  }
  auto missing = OnnxSeparator::load(separation_model("missing.onnx"));
  EXPECT_NE(missing.error().message().find("missing.onnx"), std::string::npos) << missing.error().message();
}

// These models load without error; the output is checked only when a separation runs. Six stereo
// stems need 6 x 2 x 308700 = 3704400 values, and the short model gives enough for five. The
// failure comes before any progress is reported.
TEST(OnnxSeparator, ModelsWithTheWrongOutputFailTheSeparation) {
  struct Case {
    const char* model;
    std::string message;
  } cases[] = {
      {"renamed.onnx", "the model has no output named \"stems\""},
      {"short.onnx", "the model's \"stems\" output holds 3087000 values, fewer than the 3704400 of six stereo stems"},
      {"double.onnx", "ort: tensor holds elements of type 11, not 32-bit floats"},
  };
  for (const auto& c : cases) {
    auto separator = load(c.model);
    ASSERT_TRUE(separator) << c.model;
    auto run = separate(*separator, test_song(1000));
    ASSERT_FALSE(run.stems) << c.model;
    EXPECT_EQ(run.stems.error().chain(), std::vector<std::string>{c.message}) << c.model;
    EXPECT_TRUE(run.progress.empty()) << c.model;
    // The lock was released: the next call fails the same way instead of hanging.
    EXPECT_FALSE(separator->separate(test_song(10)));
  }
}

// The log sink and the environment belong to the whole process, so TearDown resets both; otherwise
// later tests would log into this fixture's capture or load models with the request still set.
class CoreMlRequest : public ::testing::Test {
 protected:
  void SetUp() override { pelorin::log::setSink(capture); }
  void TearDown() override {
    pelorin::log::setSink(nullptr);
    unsetenv(OnnxSeparator::kCoreMlVariable);
  }
  bool logged_fallback() const {
    for (const auto& message : capture->messages()) {
      if (message.find("CoreML execution provider not registered, running on the CPU") == 0) return true;
    }
    return false;
  }
  std::shared_ptr<pelorin::log::CaptureSink> capture = std::make_shared<pelorin::log::CaptureSink>();
};

TEST_F(CoreMlRequest, EmptyValueStillAsksAndFallsBackToTheCpu) {
  // Has to be set before load(), because the fallback message is expected right after loading.
  setenv(OnnxSeparator::kCoreMlVariable, "", 1);
  auto separator = load("gain.onnx");
  ASSERT_TRUE(separator);
  // Holds only where the ONNX runtime has no CoreML provider registered.
  EXPECT_TRUE(logged_fallback());
  EXPECT_TRUE(separator->separate(test_song(100)));
}

TEST_F(CoreMlRequest, NotAskedWithoutTheVariable) {
  // Clears a value that the surrounding shell may have set.
  unsetenv(OnnxSeparator::kCoreMlVariable);
  ASSERT_TRUE(load("gain.onnx"));
  EXPECT_FALSE(logged_fallback());
}

}  // namespace
}  // namespace veltrum
