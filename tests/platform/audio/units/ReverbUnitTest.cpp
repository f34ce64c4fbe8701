/*
 * Feeds synthetic signals to a reverb unit through its public calls and checks the samples and
 * status codes that come back. Impulses are used where the shape or length of the tail matters,
 * and noise where output is compared with input or the unit is kept busy. Most tests go through
 * Rig, which sets formats and callback, initializes the unit and renders over the very arrays it
 * reads from, so a test that needs its input afterwards must keep a copy. The two tests of
 * refusals and clamping build a bare unit, because there the setup steps are themselves under
 * test.
 */
#include "ReverbUnit.h"
#include "ReverbRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace pelorin::units {
namespace {

using testing::kBlock;
using testing::kRate;
using testing::noise;
using Rig = testing::ReverbRig;
using Source = testing::ReverbSource;

// Reverberation time from the Schroeder backward-integrated energy of an
// impulse response: the slope between -5 and -25 dB, extrapolated to 60 dB.
double rt60(const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<double> energy(left.size());
  double sum = 0;
  // Summing from the end makes energy[i] the energy still to come from sample i on. The curve
  // therefore never rises, and its first crossing of a level is the only one.
  for (std::size_t i = left.size(); i-- > 0;) {
    sum += double(left[i]) * left[i] + double(right[i]) * right[i];
    energy[i] = sum;
  }
  auto timeAt = [&](double db) {
    // A level that is not reached yields the full length. A silent response divides zero by zero,
    // no comparison holds, both levels yield that length and rt60 returns 0, which fails the lower
    // bounds of the room test.
    for (std::size_t i = 0; i < energy.size(); ++i)
      if (10 * std::log10(energy[i] / energy[0]) <= db) return double(i) / kRate;
    return double(energy.size()) / kRate;
  };
  // The span covers 20 dB, a third of 60: crossings at 0.1 s and 0.6 s give 1.5 s.
  return (timeAt(-25) - timeAt(-5)) * 3.0;
}

double measureRoom(float decay0, float decayNyquist, float minDelay, float maxDelay) {
  Rig rig;
  // Fully wet, so the dry impulse adds nothing to the energy curve.
  rig.set(ReverbUnit::kDryWetMix, 100);
  rig.set(ReverbUnit::kDecayTimeAt0Hz, decay0);
  rig.set(ReverbUnit::kDecayTimeAtNyquist, decayNyquist);
  rig.set(ReverbUnit::kMinDelayTime, minDelay);
  rig.set(ReverbUnit::kMaxDelayTime, maxDelay);
  // One and a half decay times plus half a second, so the -25 dB point falls well inside the
  // buffer: 0.4 s gives about 28800 + 24000 = 52800 frames.
  const auto frames = static_cast<std::size_t>(kRate * decay0 * 1.5) + kRate / 2;
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
  left[0] = right[0] = 1.0f;
  rig.renderInPlace(left, right);
  return rt60(left, right);
}

TEST(ReverbUnit, MixZeroIsTheIdentity) {
  Rig rig;
  rig.set(ReverbUnit::kDryWetMix, 0);
  rig.set(ReverbUnit::kDecayTimeAt0Hz, 6);
  const auto inL = noise(48000, 1), inR = noise(48000, 2);
  auto left = inL, right = inR;
  rig.renderInPlace(left, right);
  for (std::size_t i = 0; i < left.size(); ++i) {
    ASSERT_NEAR(left[i], inL[i], 1e-6);
    ASSERT_NEAR(right[i], inR[i], 1e-6);
  }
}

TEST(ReverbUnit, LargerRoomsDecayLongerAndNearTheirDecayTimes) {
  const double small = measureRoom(0.4f, 0.2f, 0.001f, 0.013f);
  const double large = measureRoom(1.5f, 1.0f, 0.005f, 0.04f);
  const double cathedral = measureRoom(6.0f, 3.0f, 0.02f, 0.1f);
  EXPECT_LT(small, large);
  EXPECT_LT(large, cathedral);
  // The broadband tail falls between the two decay times.
  EXPECT_GT(small, 0.2 * 0.7);
  // The slack is 30 percent on either side, so the small room may measure between 0.14 and 0.52 s.
  EXPECT_LT(small, 0.4 * 1.3);
  EXPECT_GT(large, 1.0 * 0.7);
  EXPECT_LT(large, 1.5 * 1.3);
  EXPECT_GT(cathedral, 3.0 * 0.7);
  EXPECT_LT(cathedral, 6.0 * 1.3);
}

TEST(ReverbUnit, WetSignalFollowsMixAndGain) {
  // Half wet at +6 dB against fully wet at 0 dB: the tail after the dry
  // impulse is the same shape, scaled by 0.5 * 10^(6/20).
  auto tail = [](float mix, float gain) {
    // Each call builds a new rig, so no tail carries over from one setting to the other.
    Rig rig;
    rig.set(ReverbUnit::kDryWetMix, mix);
    rig.set(ReverbUnit::kGain, gain);
    std::vector<float> left(9600, 0.0f), right(9600, 0.0f);
    left[0] = right[0] = 1.0f;
    rig.renderInPlace(left, right);
    return left;
  };
  const auto full = tail(100, 0), half = tail(50, 6);
  const double k = 0.5 * std::pow(10.0, 6.0 / 20.0);
  // Sample 0 is left out because it also holds the dry impulse. The next check covers it: the dry
  // half stays 0.5, untouched by the gain, which scales the wet part alone.
  for (std::size_t i = 1; i < full.size(); ++i) ASSERT_NEAR(half[i], full[i] * k, 1e-5);
  EXPECT_NEAR(half[0], 0.5f + full[0] * k, 1e-5);
}

TEST(ReverbUnit, ParametersAreClampedAndUnknownOnesRefused) {
  ReverbUnit unit;
  EXPECT_EQ(unit.parameters().size(), 6u);
  EXPECT_EQ(unit.setParameter(ReverbUnit::kDryWetMix, Scope::global, 0, 150), Status::ok);
  EXPECT_EQ(*unit.parameter(ReverbUnit::kDryWetMix), 100.0f);
  EXPECT_EQ(unit.setParameter(ReverbUnit::kDecayTimeAt0Hz, Scope::global, 0, -1), Status::ok);
  EXPECT_GT(*unit.parameter(ReverbUnit::kDecayTimeAt0Hz), 0.0f);
  EXPECT_EQ(unit.setParameter(6, Scope::global, 0, 1), Status::invalidParameter);
  EXPECT_EQ(unit.setParameter(0, Scope::input, 0, 1), Status::invalidParameter);
  // A finite value out of range is clamped, but NaN has no nearest bound and is refused.
  EXPECT_EQ(unit.setParameter(0, Scope::global, 0, NAN), Status::invalidParameter);
  EXPECT_FALSE(unit.parameter(9).has_value());
}

TEST(ReverbUnit, RenderRefusesWhatItCannotDo) {
  ReverbUnit unit;
  std::vector<float> l(8192), r(8192);
  auto list = AudioBufferList::stereo(l.data(), r.data(), 512);
  EXPECT_EQ(unit.render(nullptr, {}, 0, 512, list), Status::uninitialized);
  EXPECT_EQ(unit.setStreamFormat(Scope::input, 0, StreamFormat{.sampleRate = 48000, .formatFlags = 0x9}),
            Status::formatNotSupported);
  unit.setStreamFormat(Scope::input, 0, StreamFormat::planarFloat(kRate));
  unit.setStreamFormat(Scope::output, 0, StreamFormat::planarFloat(kRate));
  unit.setMaximumFramesPerSlice(4096);
  ASSERT_EQ(unit.initialize(), Status::ok);
  // Initializing works without an input; its absence shows only when rendering.
  EXPECT_EQ(unit.render(nullptr, {}, 0, 512, list), Status::noConnection);
  Source source{l.data(), r.data()};
  unit.uninitialize();
  unit.setInputCallback(&Source::callback, &source);
  ASSERT_EQ(unit.initialize(), Status::ok);
  // One frame over the maximum set above. The same list serves the 4096-frame render at the end,
  // since a list may have more room than is asked for.
  auto big = AudioBufferList::stereo(l.data(), r.data(), 4097);
  EXPECT_EQ(unit.render(nullptr, {}, 0, 4097, big), Status::tooManyFrames);
  auto small = AudioBufferList::stereo(l.data(), r.data(), 100);
  EXPECT_EQ(unit.render(nullptr, {}, 0, 512, small), Status::bufferListInvalid);
  EXPECT_EQ(unit.render(nullptr, {}, 0, 4096, big), Status::ok);
}

TEST(ReverbUnit, BypassCopiesInput) {
  Rig rig;
  rig.unit.setBypass(true);
  const auto in = noise(2048, 3);
  auto left = in, right = in;
  rig.renderInPlace(left, right);
  // Exact equality, where the mix-zero test allows 1e-6: bypass has to hand the samples on
  // unchanged.
  EXPECT_EQ(left, in);
}

// Parameters written from another thread while the unit renders: no data
// race, and the tail stays finite.
TEST(ReverbUnit, ParametersChangeWhileRendering) {
  Rig rig;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; !done.load(); ++i) {
      // The three ranges cycle at different lengths (delay 0.01 to 0.099 s, decay 0.5 to 5.4 s,
      // mix 0 to 99), so the combinations keep changing.
      rig.unit.setParameter(ReverbUnit::kMaxDelayTime, Scope::global, 0, 0.01f + 0.001f * (i % 90));
      rig.unit.setParameter(ReverbUnit::kDecayTimeAt0Hz, Scope::global, 0, 0.5f + 0.1f * (i % 50));
      rig.unit.setParameter(ReverbUnit::kDryWetMix, Scope::global, 0, float(i % 100));
      std::this_thread::yield();
    }
  });
  auto left = noise(48000 * 2, 5), right = noise(48000 * 2, 6);
  rig.renderInPlace(left, right);
  // The writer loops until this is set, so it must come before the join. A failed ASSERT inside
  // renderInPlace returns from that function alone, so the join is still reached.
  done = true;
  writer.join();
  for (float x : left) ASSERT_TRUE(std::isfinite(x));
}

}  // namespace
}  // namespace pelorin::units
