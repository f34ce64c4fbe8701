// The reverb network works through its input in segments and updates its
// modulation on a fixed grid of samples: how a caller cuts the signal into
// blocks must not change a single output bit, for any room the parameters
// allow and across changes of shape between blocks.
#include "FeedbackDelayNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace pelorin::units {
namespace {

struct Shape {
  double minDelay, maxDelay, decay0, decayNyquist;
};

struct Output {
  std::vector<float> left, right;
};

// Runs `input` through a fresh network in blocks of `block` frames, taking
// the next shape every `phase` frames.
// With `wide` false, the network runs its baseline copy of the loops.
Output run(double rate, const std::vector<Shape>& shapes, std::uint32_t phase, std::uint32_t block,
           const std::vector<float>& inLeft, const std::vector<float>& inRight, bool wide = true) {
  auto network = std::make_unique<FeedbackDelayNetwork>();
  network->useWideVectors(wide);
  network->prepare(rate);
  Output out{std::vector<float>(inLeft.size()), std::vector<float>(inLeft.size())};
  for (std::size_t start = 0; start < inLeft.size(); start += phase) {
    const Shape& s = shapes[(start / phase) % shapes.size()];
    network->setShape(s.minDelay, s.maxDelay, s.decay0, s.decayNyquist);
    const std::size_t end = std::min(inLeft.size(), start + phase);
    for (std::size_t i = start; i < end; i += block) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, end - i));
      network->process(&inLeft[i], &inRight[i], &out.left[i], &out.right[i], n);
    }
  }
  return out;
}

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = value(generator);
  return v;
}

TEST(FeedbackDelayNetwork, TheOutputDoesNotDependOnHowTheInputIsCutIntoBlocks) {
  const Shape hall{0.008, 0.05, 1.0, 0.5};
  const Shape shortest{0.0001, 0.0002, 2.0, 1.0};  // lines as short as the network allows
  const Shape longest{0.1, 1.0, 8.0, 3.0};
  struct Case {
    const char* name;
    double rate;
    std::vector<Shape> shapes;
  };
  const Case cases[] = {
      {"hall", 48000, {hall}},
      {"shortest lines", 48000, {shortest}},
      {"longest lines", 44100, {longest}},
      {"low rate", 8000, {hall}},
      {"long to short and back", 48000, {longest, shortest, hall}},
  };
  constexpr std::uint32_t kPhase = 8192;
  const auto left = noise(3 * kPhase + 1000, 1);
  const auto right = noise(3 * kPhase + 1000, 2);
  for (const Case& c : cases) {
    const Output reference = run(c.rate, c.shapes, kPhase, 1, left, right);
    for (const std::uint32_t block : {3u, 64u, 333u, 512u, 8192u}) {
      const Output out = run(c.rate, c.shapes, kPhase, block, left, right);
      EXPECT_EQ(out.left, reference.left) << c.name << ", blocks of " << block;
      EXPECT_EQ(out.right, reference.right) << c.name << ", blocks of " << block;
    }
    // Something came out: a network that wrote nothing would pass the rest.
    EXPECT_GT(*std::max_element(reference.left.begin(), reference.left.end()), 0.01f) << c.name;
  }
}

// The loops run an AVX2 copy where the processor has it, the baseline copy
// elsewhere: the same bits either way, also through changes of shape and a
// tail that dies away into silence.
TEST(FeedbackDelayNetwork, TheAvx2AndBaselineLoopsGiveTheSameBits) {
  if (!FeedbackDelayNetwork().useWideVectors(true)) GTEST_SKIP() << "this processor has no AVX2";
  const std::vector<Shape> shapes = {{0.008, 0.05, 1.0, 0.5}, {0.0001, 0.0002, 0.05, 0.02}, {0.1, 1.0, 8.0, 3.0}};
  constexpr std::uint32_t kPhase = 24000;
  auto left = noise(7 * kPhase, 3), right = noise(7 * kPhase, 4);
  // The last two seconds are silence, into which the short room's tail decays.
  std::fill(left.begin() + 3 * kPhase, left.end(), 0.0f);
  std::fill(right.begin() + 3 * kPhase, right.end(), 0.0f);
  const std::vector<Shape> ending = {shapes[0], shapes[2], shapes[1], shapes[1], shapes[1], shapes[1], shapes[1]};
  for (const std::uint32_t block : {1u, 77u, 512u}) {
    const Output wide = run(48000, ending, kPhase, block, left, right, true);
    const Output baseline = run(48000, ending, kPhase, block, left, right, false);
    EXPECT_EQ(wide.left, baseline.left) << "blocks of " << block;
    EXPECT_EQ(wide.right, baseline.right) << "blocks of " << block;
    EXPECT_GT(*std::max_element(wide.left.begin(), wide.left.end()), 0.01f);
    EXPECT_EQ(wide.left.back(), 0.0f) << "the tail reached silence";
  }
}

}  // namespace
}  // namespace pelorin::units
