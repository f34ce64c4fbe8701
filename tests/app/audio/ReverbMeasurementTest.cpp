// The room reverb accepted by measurement, room by room: decay times at low
// and high frequencies against the room's parameters, how soon the tail is
// dense, its loudness against the dry signal, and that the delay parameters
// are heard. Impulse responses are fully wet at 0 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ReverbRig.h"
#include "SpatialEnvironment.h"

namespace pelorin::audio {
namespace {

using units::ReverbUnit;
using units::testing::kRate;
using units::testing::ReverbRig;

struct Response {
  std::vector<float> left, right;
};

// Fully wet at 0 dB with the room's decays and delays.
void applyRoom(ReverbRig& rig, const RoomReverbParameters& room) {
  rig.set(ReverbUnit::kDryWetMix, 100);
  rig.set(ReverbUnit::kGain, 0);
  rig.set(ReverbUnit::kDecayTimeAt0Hz, room.decayAt0Hz);
  rig.set(ReverbUnit::kDecayTimeAtNyquist, room.decayAtNyquist);
  rig.set(ReverbUnit::kMinDelayTime, room.minDelay);
  rig.set(ReverbUnit::kMaxDelayTime, room.maxDelay);
}

Response impulseResponse(const RoomReverbParameters& room, double seconds) {
  ReverbRig rig;
  applyRoom(rig, room);
  Response r{std::vector<float>(static_cast<std::size_t>(seconds * kRate), 0.0f), {}};
  r.right = r.left;
  r.left[0] = r.right[0] = 1.0f;
  rig.renderInPlace(r.left, r.right);
  return r;
}

// The band around 0 Hz (or, mirrored by (-1)^n, around the Nyquist
// frequency): four one-pole low-passes at about 300 Hz.
std::vector<double> band(const std::vector<float>& h, bool nyquist) {
  std::vector<double> y(h.size());
  for (std::size_t i = 0; i < h.size(); ++i) y[i] = (nyquist && i % 2) ? -h[i] : h[i];
  const double a = std::exp(-2 * M_PI * 300.0 / kRate);
  for (int pass = 0; pass < 4; ++pass) {
    double s = 0;
    for (double& x : y) x = s = (1 - a) * x + a * s;
  }
  return y;
}

// Reverberation time from the Schroeder backward-integrated energy: the
// slope between -5 and -25 dB, extrapolated to 60 dB.
double rt60(const std::vector<double>& left, const std::vector<double>& right) {
  std::vector<double> energy(left.size());
  double sum = 0;
  for (std::size_t i = left.size(); i-- > 0;) energy[i] = sum += left[i] * left[i] + right[i] * right[i];
  auto timeAt = [&](double db) {
    for (std::size_t i = 0; i < energy.size(); ++i)
      if (10 * std::log10(energy[i] / energy[0]) <= db) return double(i) / kRate;
    return double(energy.size()) / kRate;
  };
  return (timeAt(-25) - timeAt(-5)) * 3.0;
}

// The first time (window centre, seconds) at which the normalised echo
// density of the left channel reaches 1: the share of samples beyond one
// standard deviation in a 20 ms window, over that share for Gaussian noise.
double denseAfter(const std::vector<float>& h) {
  const std::size_t window = static_cast<std::size_t>(0.02 * kRate);
  const double gaussianShare = std::erfc(1 / std::sqrt(2.0));
  for (std::size_t start = 0; start + window <= h.size(); start += 48) {
    double power = 0;
    for (std::size_t i = start; i < start + window; ++i) power += double(h[i]) * h[i];
    const double sigma = std::sqrt(power / window);
    if (sigma == 0) continue;
    std::size_t beyond = 0;
    for (std::size_t i = start; i < start + window; ++i) beyond += std::fabs(h[i]) > sigma;
    if (double(beyond) / window / gaussianShare >= 1.0) return (start + window / 2.0) / kRate;
  }
  return 1e9;
}

TEST(ReverbMeasurement, EveryRoomDecaysAtItsLowAndHighDecayTimesAndIsDenseWithin100ms) {
  for (SpatialEnvironment environment : kAllSpatialEnvironments) {
    const RoomReverbParameters room = roomReverbParameters(environment);
    SCOPED_TRACE(std::string(rawValue(environment)));
    const Response r = impulseResponse(room, room.decayAt0Hz + 0.3);
    const double low = rt60(band(r.left, false), band(r.right, false));
    const double high = rt60(band(r.left, true), band(r.right, true));
    EXPECT_NEAR(low, room.decayAt0Hz, 0.1 * room.decayAt0Hz);
    EXPECT_NEAR(high, room.decayAtNyquist, 0.1 * room.decayAtNyquist);
    EXPECT_LE(denseAfter(r.left), 0.1);
    EXPECT_LE(denseAfter(r.right), 0.1);
  }
}

TEST(ReverbMeasurement, FullyWetEveryRoomIsAsLoudAsTheDrySignalWithin1dB) {
  for (SpatialEnvironment environment : kAllSpatialEnvironments) {
    const RoomReverbParameters room = roomReverbParameters(environment);
    SCOPED_TRACE(std::string(rawValue(environment)));
    ReverbRig rig;
    applyRoom(rig, room);
    // Long enough for the tail to build up to its steady level.
    const auto frames = static_cast<std::size_t>((room.decayAt0Hz + 0.5) * kRate);
    const auto inL = units::testing::noise(frames, 3), inR = units::testing::noise(frames, 4);
    auto left = inL, right = inR;
    rig.renderInPlace(left, right);
    double dry = 0, wet = 0;
    for (std::size_t i = frames - static_cast<std::size_t>(0.4 * kRate); i < frames; ++i) {
      dry += double(inL[i]) * inL[i] + double(inR[i]) * inR[i];
      wet += double(left[i]) * left[i] + double(right[i]) * right[i];
    }
    EXPECT_NEAR(10 * std::log10(wet / dry), 0.0, 1.0);
  }
}

// The first sound of the tail comes with the shortest line, whose length is
// the shorter of the two delays: each of them can set the onset.
TEST(ReverbMeasurement, TheShorterOfTheTwoDelaysSetsTheOnset) {
  auto onset = [](float minDelay, float maxDelay) {
    const Response r = impulseResponse({1.0f, 0.5f, minDelay, maxDelay, 0}, 0.1);
    for (std::size_t i = 0; i < r.left.size(); ++i)
      if (std::fabs(r.left[i]) > 1e-4f || std::fabs(r.right[i]) > 1e-4f) return double(i) / kRate;
    return 1e9;
  };
  const struct {
    float minDelay, maxDelay;
    double onset;
  } cases[] = {{0.005f, 0.06f, 0.005}, {0.02f, 0.06f, 0.02}, {0.03f, 0.012f, 0.012}, {0.04f, 0.025f, 0.025}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::to_string(tc.minDelay) + " .. " + std::to_string(tc.maxDelay));
    const double measured = onset(tc.minDelay, tc.maxDelay);
    EXPECT_GE(measured, tc.onset - 0.0002);
    EXPECT_LE(measured, tc.onset + 0.001);
  }
}

}  // namespace
}  // namespace pelorin::audio
