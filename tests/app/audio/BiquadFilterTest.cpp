/*
 * Checks a second-order audio filter in three ways: its coefficients against separately computed
 * ones, its sample processing against a simpler path through the same filter, and its behaviour on
 * bad settings or input. The tests assign the plain parameter fields, call updateCoefficients,
 * then process noise in place. Coefficients belong to the whole filter, while the history that
 * carries one block into the next is kept per channel. The one-channel process is the yardstick
 * for the stereo form, and a row of such calls is the yardstick for the chain form. Noise comes
 * from fixed seeds, so a failure repeats.
 */
#include "BiquadFilter.h"

#include <gtest/gtest.h>

#include "support/InstructionSetMatch.h"
#include "support/SeededNoise.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace pelorin::audio {
namespace {

// The same formulas, written out independently in long double.
BiquadCoefficients reference(FilterType type, long double f, long double gain, long double q, long double rate) {
  // The angle per sample in radians: 1000 Hz at 48000 Hz gives 2 * pi / 48, about 0.131. A larger
  // q makes alpha smaller and the affected band narrower.
  const long double w0 = 2.0L * 3.14159265358979323846264338327950288L * f / rate;
  const long double c = std::cos(w0), s = std::sin(w0), alpha = s / (2 * q);
  // A is the square root of the linear gain, hence 40 and not 20: for 6 dB, A is about 1.413. The
  // bell's peak gain is A * A, about 1.995, which is 6 dB again. The term r is needed in the two
  // shelves.
  const long double A = std::pow(10.0L, gain / 40), r = 2 * std::sqrt(A) * alpha;
  long double b[3] = {}, a[3] = {1, 0, 0};
  switch (type) {
    case FilterType::peakingEQ: b[0] = 1 + alpha * A; b[1] = -2 * c; b[2] = 1 - alpha * A;
      a[0] = 1 + alpha / A; a[1] = -2 * c; a[2] = 1 - alpha / A; break;
    case FilterType::lowShelf: b[0] = A * ((A + 1) - (A - 1) * c + r); b[1] = 2 * A * ((A - 1) - (A + 1) * c);
      b[2] = A * ((A + 1) - (A - 1) * c - r); a[0] = (A + 1) + (A - 1) * c + r;
      a[1] = -2 * ((A - 1) + (A + 1) * c); a[2] = (A + 1) + (A - 1) * c - r; break;
    case FilterType::highShelf: b[0] = A * ((A + 1) + (A - 1) * c + r); b[1] = -2 * A * ((A - 1) + (A + 1) * c);
      b[2] = A * ((A + 1) + (A - 1) * c - r); a[0] = (A + 1) - (A - 1) * c + r;
      a[1] = 2 * ((A - 1) - (A + 1) * c); a[2] = (A + 1) - (A - 1) * c - r; break;
    case FilterType::lowPass: b[0] = (1 - c) / 2; b[1] = 1 - c; b[2] = (1 - c) / 2;
      a[0] = 1 + alpha; a[1] = -2 * c; a[2] = 1 - alpha; break;
    case FilterType::highPass: b[0] = (1 + c) / 2; b[1] = -(1 + c); b[2] = (1 + c) / 2;
      a[0] = 1 + alpha; a[1] = -2 * c; a[2] = 1 - alpha; break;
    case FilterType::bandPass: b[0] = alpha; b[1] = 0; b[2] = -alpha;
      a[0] = 1 + alpha; a[1] = -2 * c; a[2] = 1 - alpha; break;
    case FilterType::notch: b[0] = 1; b[1] = -2 * c; b[2] = 1;
      a[0] = 1 + alpha; a[1] = -2 * c; a[2] = 1 - alpha; break;
  }
  // Dividing by a[0] makes the leading feedback coefficient 1, so five numbers describe the
  // filter. The division is done in long double and rounded to double last, which keeps the
  // reference more exact than the values it judges where long double is wider.
  return {double(b[0] / a[0]), double(b[1] / a[0]), double(b[2] / a[0]), double(a[1] / a[0]), double(a[2] / a[0])};
}

struct CoefficientCase {
  FilterType type;
  double frequency, gain, q, rate;
};

TEST(BiquadFilter, CoefficientsMatchAnIndependentLongDoubleComputation) {
  // The gains cover boost and cut, and the rates run from 44100 to 192000 Hz. For the last case
  // 0.49 * 48000 is 23520 Hz, so 23000 Hz must be used as given and not moved.
  const CoefficientCase cases[] = {
      {FilterType::peakingEQ, 1000, 6, 1.0, 48000},  {FilterType::peakingEQ, 32, -12, 0.5, 44100},
      {FilterType::lowShelf, 100, 9, 0.707, 48000},  {FilterType::lowShelf, 250, -6, 2.0, 96000},
      {FilterType::highShelf, 8000, 4, 0.707, 48000}, {FilterType::highShelf, 12000, -9, 1.5, 192000},
      {FilterType::lowPass, 2000, 0, 0.707, 48000},  {FilterType::highPass, 80, 0, 0.9, 48000},
      {FilterType::bandPass, 3000, 0, 4.0, 48000},   {FilterType::notch, 60, 0, 10.0, 48000},
      {FilterType::peakingEQ, 23000, 3, 1.0, 48000},  // just below 0.49 x rate
  };
  for (const auto& c : cases) {
    BiquadFilter filter(c.rate);
    filter.filterType = c.type;
    filter.frequency = c.frequency;
    filter.gain = c.gain;
    filter.q = c.q;
    // Assigning a field computes nothing, so this call has to follow the last assignment;
    // otherwise the comparison would see coefficients of the earlier settings.
    filter.updateCoefficients();
    const auto got = filter.coefficients();
    const auto want = reference(c.type, c.frequency, c.gain, c.q, c.rate);
    SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " f " << c.frequency);
    EXPECT_NEAR(got.b0, want.b0, 1e-12);
    EXPECT_NEAR(got.b1, want.b1, 1e-12);
    EXPECT_NEAR(got.b2, want.b2, 1e-12);
    EXPECT_NEAR(got.a1, want.a1, 1e-12);
    EXPECT_NEAR(got.a2, want.a2, 1e-12);
  }
}

TEST(BiquadFilter, GainOnlyShapesPeakAndShelves) {
  for (FilterType type : kAllFilterTypes) {
    // The two calls differ in gain alone, so a difference in b0 can come from nothing else. For
    // types without gain the values must be exactly equal, not merely close.
    const auto at0 = computeBiquadCoefficients(type, 1000, 0, 0.8, 48000);
    const auto at9 = computeBiquadCoefficients(type, 1000, 9, 0.8, 48000);
    const bool usesGain = type == FilterType::peakingEQ || type == FilterType::lowShelf || type == FilterType::highShelf;
    EXPECT_EQ(at0.b0 != at9.b0, usesGain) << int(type);
    // At 0 dB A is 1, so the numerator and denominator become the same polynomial. After
    // normalising, b0 is 1 while b1 and b2 match a1 and a2.
    if (usesGain) {  // 0 dB is the identity
      EXPECT_NEAR(at0.b0, 1.0, 1e-15);
      EXPECT_NEAR(at0.b1, at0.a1, 1e-15);
      EXPECT_NEAR(at0.b2, at0.a2, 1e-15);
    }
  }
}

TEST(BiquadFilter, NewFilterIsAZeroDecibelBellThatPassesAudio) {
  BiquadFilter filter(48000);
  EXPECT_EQ(filter.filterType, FilterType::peakingEQ);
  EXPECT_EQ(filter.frequency, 1000.0);
  EXPECT_EQ(filter.q, 0.707);
  auto in = pelorin::testing::seededNoise(512);
  auto out = in;
  // There is no updateCoefficients call before this on purpose: the constructor alone must leave
  // usable coefficients. A filter starting with zeroed ones would output silence and fail here.
  // The tolerance allows for rounding in the recurrence.
  filter.process(out.data(), 512, 0);
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], in[i], 1e-6);
}

TEST(BiquadFilter, BypassAndInvalidChannelsLeaveSamplesAndHistoryUntouched) {
  BiquadFilter filter(48000);
  filter.gain = 12;
  filter.updateCoefficients();
  // Running noise through first gives the history values worth comparing. With a fresh filter, a
  // bypass that wrongly cleared the history could go unnoticed.
  auto warm = pelorin::testing::seededNoise(64, 7);
  filter.process(warm.data(), 64, 0);
  const auto historyBefore = filter.history(0);

  filter.bypass = true;
  filter.updateCoefficients();
  const auto in = pelorin::testing::seededNoise(256, 3);
  auto out = in;
  filter.process(out.data(), 256, 0);
  // Comparing bytes demands that bypass skip the arithmetic altogether; a filter that merely came
  // close to the input would fail.
  EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
  EXPECT_EQ(filter.history(0).y1, historyBefore.y1);
  EXPECT_EQ(filter.history(0).x2, historyBefore.x2);

  // Bypass is lifted again so that the channel number is the sole reason for the samples to stay
  // as they were. Channels 0 and 1 exist; 2 is the first past the end, and -1 guards the lower
  // bound.
  filter.bypass = false;
  filter.updateCoefficients();
  for (int channel : {2, 3, -1}) {
    filter.process(out.data(), 256, channel);
    EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0) << channel;
  }
  filter.process(out.data(), 0, 0);  // zero frames: history unchanged
  EXPECT_EQ(filter.history(0).y1, historyBefore.y1);
}

TEST(BiquadFilter, TwoCallsEqualOneAndChannelsKeepSeparateHistories) {
  BiquadFilter one(48000), two(48000);
  for (auto* f : {&one, &two}) {
    f->filterType = FilterType::lowShelf;
    f->frequency = 200;
    f->gain = 8;
    f->updateCoefficients();
  }
  const auto in = pelorin::testing::seededNoise(1000, 11);
  auto whole = in, split = in;
  one.process(whole.data(), 1000, 0);
  // The split at 377 leaves 623 of the 1000 samples, and an odd length avoids a boundary that
  // suits an even-sized inner loop. The second part matches the unbroken run if the history after
  // sample 377 was carried over exactly.
  two.process(split.data(), 377, 0);
  // The right channel is run between the two halves of the left. If both shared one history, the
  // second half would start from the wrong values and the byte comparison would fail.
  auto other = pelorin::testing::seededNoise(50, 5);
  two.process(other.data(), 50, 1);  // the right channel must not disturb the left
  two.process(split.data() + 377, 623, 0);
  EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(float)), 0);
}

// The stereo form runs the two channels' recurrences side by side for
// speed; it must round exactly as the one-channel form does, block after
// block (histories carried), for every filter type.
TEST(BiquadFilter, StereoProcessingIsBitIdenticalToOneChannelAtATime) {
  for (FilterType type : kAllFilterTypes) {
    SCOPED_TRACE(int(type));
    BiquadFilter mono(48000), stereo(48000);
    for (auto* f : {&mono, &stereo}) {
      f->filterType = type;
      f->frequency = 1234;
      f->gain = 7.5;
      f->q = 2.3;
      f->updateCoefficients();
    }
    // The sizes run on the same two filters without a reset, so a wrong history after one block
    // also shows in the next. The empty block sits before the last one to show that it disturbs
    // nothing.
    for (std::uint32_t frames : {512u, 1u, 333u, 0u, 4096u}) {
      // Left and right get different seeds, so swapped or mixed channels cannot pass as equal.
      const auto left = pelorin::testing::seededNoise(frames, frames + 1), right = pelorin::testing::seededNoise(frames, frames + 2);
      auto monoLeft = left, monoRight = right, stereoLeft = left, stereoRight = right;
      mono.process(monoLeft.data(), frames, 0);
      mono.process(monoRight.data(), frames, 1);
      stereo.processStereo(stereoLeft.data(), stereoRight.data(), frames);
      // The empty block has already gone through both forms by now. Skipping the checks also
      // avoids the last one, which would fail because two empty vectors are equal.
      if (frames == 0) continue;  // (memcmp is not for null pointers)
      ASSERT_EQ(std::memcmp(monoLeft.data(), stereoLeft.data(), frames * sizeof(float)), 0) << frames;
      ASSERT_EQ(std::memcmp(monoRight.data(), stereoRight.data(), frames * sizeof(float)), 0) << frames;
      ASSERT_NE(left, stereoLeft);  // the filter did something
    }
    // Equal samples do not prove equal state after the last block, so the histories are compared
    // too.
    for (int c : {0, 1}) {
      EXPECT_EQ(mono.history(c).y1, stereo.history(c).y1);
      EXPECT_EQ(mono.history(c).x2, stereo.history(c).x2);
    }
  }
}

// A chain of sections in one pass against the same sections one after the
// other, on each instruction set (bit for bit on the baseline one, see
// InstructionSetMatch.h): chains shorter and longer than one pass, odd and
// even, with bypassed sections among them, in blocks longer and shorter than
// the chain.
class BiquadChainTest : public ::testing::TestWithParam<InstructionSet> {};

TEST_P(BiquadChainTest, MatchesOneSectionAfterTheOther) {
  // The skip must come before the chain is run, since executing instructions the processor lacks
  // would end the whole test program.
  if (!instructionSetSupported(GetParam())) GTEST_SKIP() << "this processor lacks the instruction set";
  using Chain = std::vector<std::unique_ptr<BiquadFilter>>;
  // Builds a varied but repeatable chain. Calling it twice with the same arguments gives equal
  // settings in separate objects, so the two ways of processing cannot share history.
  auto chain = [](std::size_t count, std::size_t bypassEvery) {
    Chain filters;
    for (std::size_t i = 0; i < count; ++i) {
      auto f = std::make_unique<BiquadFilter>(48000);
      f->filterType = kAllFilterTypes[i % std::size(kAllFilterTypes)];
      // The remainder keeps the frequency below half the sample rate: index 11 gives about 13.7
      // kHz, while index 13 without it would give about 39.6 kHz. Gains cycle from -6 to 6 dB and
      // q from 0.5 to 1.4.
      f->frequency = 40.0 * std::pow(1.7, double(i % 12));
      f->gain = double(i % 5) * 3.0 - 6.0;
      f->q = 0.5 + 0.3 * double(i % 4);
      // With 3, sections 1, 4, 7 and so on are bypassed. Zero means no bypass and has to be tested
      // first, because a remainder by zero is undefined.
      f->bypass = bypassEvery != 0 && i % bypassEvery == 1;
      f->updateCoefficients();
      filters.push_back(std::move(f));
    }
    return filters;
  };
  for (std::size_t count : {0u, 1u, 2u, 3u, 6u, 10u, 12u, 13u, 25u}) {
    for (std::size_t bypassEvery : {0u, 3u}) {
      SCOPED_TRACE(::testing::Message() << count << " sections, bypass every " << bypassEvery);
      const Chain one = chain(count, bypassEvery), together = chain(count, bypassEvery);
      // One after another on the same filters: each block starts from the
      // history the one before left.
      for (std::uint32_t frames : {512u, 1u, 0u, 777u, 5u, 64u, 2u, 3u, 300u}) {
        const auto left = pelorin::testing::seededNoise(frames, frames + 5), right = pelorin::testing::seededNoise(frames, frames + 6);
        auto oneL = left, oneR = right, twoL = left, twoR = right;
        // The reference order: a section finishes the whole block before the next one starts, and
        // the output of one is the input of the next.
        for (const auto& f : one) {
          f->process(oneL.data(), frames, 0);
          f->process(oneR.data(), frames, 1);
        }
        BiquadFilter::processStereoChain(together, twoL.data(), twoR.data(), frames, GetParam());
        ASSERT_TRUE(testing::matchesReference(twoL, oneL, GetParam())) << frames << " frames, left";
        ASSERT_TRUE(testing::matchesReference(twoR, oneR, GetParam())) << frames << " frames, right";
        // Section 0 is not bypassed in either setting, so a chain with at least one section has to
        // alter the block. An empty chain must leave it alone, which the comparison with the
        // reference covers.
        if (count > 0 && frames > 0) {
          ASSERT_NE(left, twoL) << frames;  // the chain did something
        }
      }
      // The histories are checked section by section, because they show the signal inside the
      // chain, where the final output could hide which section went wrong.
      for (std::size_t i = 0; i < count; ++i)
        for (int c : {0, 1}) {
          const auto a = one[i]->history(c), b = together[i]->history(c);
          const double reference[] = {a.x1, a.x2, a.y1, a.y2}, actual[] = {b.x1, b.x2, b.y1, b.y2};
          for (int k = 0; k < 4; ++k) {
            // A fused multiply-add rounds once where separate instructions round twice, so that
            // variant is held to a tolerance and the baseline to exact equality.
            if (GetParam() == InstructionSet::baseline)
              EXPECT_EQ(actual[k], reference[k]) << "section " << i << ", value " << k;
            else  // the input's range is -1 ... 1
              EXPECT_NEAR(actual[k], reference[k], testing::kFusedTolerance) << "section " << i << ", value " << k;
          }
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachInstructionSet, BiquadChainTest,
                         ::testing::Values(InstructionSet::baseline, InstructionSet::avx2Fma),
                         [](const auto& info) { return info.param == InstructionSet::avx2Fma ? "avx2Fma" : "baseline"; });

TEST(BiquadFilter, HistorySurvivesParameterChanges) {
  BiquadFilter filter(48000);
  auto block = pelorin::testing::seededNoise(128, 9);
  filter.gain = 6;
  filter.updateCoefficients();
  filter.process(block.data(), 128, 0);
  const auto history = filter.history(0);
  filter.gain = -3;
  filter.frequency = 440;
  // New coefficients must leave the history alone. Clearing it would put a jump in the signal when
  // a setting is changed during playback.
  filter.updateCoefficients();
  EXPECT_EQ(filter.history(0).y1, history.y1);
  EXPECT_EQ(filter.history(0).x1, history.x1);
}

// At 48000 Hz, 24000 is exactly half the rate and 30000 lies beyond it. The rest cover zero,
// negative, NaN and infinite values, for which the formulas alone give no usable filter.
TEST(BiquadFilter, OutOfRangeParametersStillGiveAStableFilter) {
  struct Case {
    double frequency, gain, q;
  } cases[] = {{0, 6, 1},     {-100, 6, 1},        {24000, 6, 1}, {30000, 6, 1}, {1000, 6, 0},
               {1000, 6, -2}, {1000, NAN, 1},       {NAN, 3, 1},   {1000, 3, NAN}, {1000, INFINITY, 1}};
  for (FilterType type : kAllFilterTypes)
    for (const auto& c : cases) {
      BiquadFilter filter(48000);
      filter.filterType = type;
      filter.frequency = c.frequency;
      filter.gain = c.gain;
      filter.q = c.q;
      filter.updateCoefficients();
      auto block = pelorin::testing::seededNoise(4800, 13);
      filter.process(block.data(), 4800, 0);
      for (float x : block) ASSERT_TRUE(std::isfinite(x)) << int(type) << " f=" << c.frequency << " q=" << c.q;
      // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
      const auto k = filter.coefficients();
      // A NaN coefficient fails here as well, since comparisons with NaN are false. The small
      // slack below is for low frequencies: for the low pass, |a1| is 2c and 1 + a2 is 2 over the
      // same divisor, and c nears 1.
      EXPECT_LT(std::abs(k.a2), 1.0);
      EXPECT_LT(std::abs(k.a1), 1.0 + k.a2 + 1e-12);
    }
}

TEST(BiquadFilter, NonFiniteInputDoesNotPoisonLaterBlocks) {
  BiquadFilter filter(48000);
  filter.gain = 6;
  filter.updateCoefficients();
  std::vector<float> bad(64, 0.5f);
  // The filter feeds its output back, so one NaN kept in the history would turn later samples on
  // that channel into NaN. The next block uses the same channel and must come out finite.
  bad[10] = NAN;
  filter.process(bad.data(), 64, 0);
  auto good = pelorin::testing::seededNoise(256, 21);
  filter.process(good.data(), 256, 0);
  for (float x : good) ASSERT_TRUE(std::isfinite(x));
}

}  // namespace
}  // namespace pelorin::audio
