/*
 * Feeds blocks of float audio through an equalizer filter bank and compares the result with the
 * unchanged input, with the input times a gain, or with single biquad filters run one after the
 * other. Blocks are planar: the samples of channel 0 come first, then those of channel 1, and
 * process overwrites them in place. Filters carry history from block to block, so a bank and its
 * reference must be given the same blocks in the same order. The last test edits the bank on one
 * thread while another thread processes audio.
 */
#include "EqualizerFilterBank.h"
#include "EqualizerPreset.h"

#include <gtest/gtest.h>

#include "support/InstructionSetMatch.h"
#include "support/MusicLikeSignal.h"
#include "support/SeededNoise.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace pelorin::audio {
namespace {

// Compares bit patterns, not values: a NaN equals an identical NaN here and -0.0 differs from 0.0,
// the opposite of what comparing the vectors with == would give. The size check comes first so
// that memcmp stays inside both buffers.
bool sameBytes(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(EqualizerFilterBank, DisabledPassesAudioBitForBit) {
  EqualizerFilterBank bank;
  auto bands = defaultBands();
  // Both the bands and the global gain are set to audible values, so a stage that ignored the
  // switch would change the samples.
  for (auto& b : bands) b.gain = 9;
  bank.updateFilters(bands);
  bank.setGlobalGain(6);
  bank.setEnabled(false);
  std::vector<float> in = pelorin::testing::seededNoise(1024);
  // Arithmetic could lose these two values: adding 0.0 to -0.0, for example, gives +0.0. Both sit
  // in the first channel, which covers samples 0 to 511.
  in[5] = NAN;
  in[6] = -0.0f;
  auto out = in;
  bank.process(out.data(), 512, 2);
  EXPECT_TRUE(sameBytes(in, out));
}

TEST(EqualizerFilterBank, BypassedBandsPassAudioBitForBit) {
  EqualizerFilterBank bank;
  auto bands = defaultBands();
  for (auto& b : bands) {
    b.gain = -7;
    // Global gain stays at its starting value, so the bands are the one stage that could alter the
    // block, and their -7 dB would show if bypass were ignored.
    b.bypass = true;
  }
  bank.updateFilters(bands);
  const auto in = pelorin::testing::seededNoise(1024, 4);
  auto out = in;
  bank.process(out.data(), 512, 2);
  EXPECT_TRUE(sameBytes(in, out));
}

// The bands one after the other, one channel at a time: what every
// instruction set is compared with.
std::vector<std::unique_ptr<BiquadFilter>> referenceFilters(const std::vector<BandConfig>& bands, double rate) {
  std::vector<std::unique_ptr<BiquadFilter>> reference;
  for (const BandConfig& band : bands) {
    auto f = std::make_unique<BiquadFilter>(rate);
    f->filterType = band.filterType;
    f->frequency = band.frequency;
    f->gain = band.gain;
    f->q = band.q;
    f->bypass = band.bypass;
    // Must follow the last assignment, so that the coefficients come from this band's settings and
    // not from the values the filter was built with.
    f->updateCoefficients();
    reference.push_back(std::move(f));
  }
  return reference;
}

constexpr InstructionSet kAllInstructionSets[] = {InstructionSet::baseline, InstructionSet::avx2Fma};

TEST(EqualizerFilterBank, EachInstructionSetMatchesOneBandAfterTheOther) {
  const auto bands = builtInPresets()[3].bands;  // every band active
  // A new bank picks the best instruction set by itself; the loop below then forces each one in
  // turn.
  EXPECT_EQ(EqualizerFilterBank().instructionSet(), bestInstructionSet());
  for (InstructionSet set : kAllInstructionSets) {
    SCOPED_TRACE(set == InstructionSet::avx2Fma ? "avx2Fma" : "baseline");
    EqualizerFilterBank bank;
    bank.updateFilters(bands);
    // On a processor without this set the bank has to refuse the request, and there is nothing
    // further to compare.
    if (!instructionSetSupported(set)) {
      EXPECT_FALSE(bank.useInstructionSet(set));
      continue;
    }
    ASSERT_TRUE(bank.useInstructionSet(set));
    EXPECT_EQ(bank.instructionSet(), set);
    const auto reference = referenceFilters(bands, bank.sampleRate());
    // The bank and the reference live through the four sizes, so history left by one block must
    // also agree in the next. Seven frames is no multiple of a vector width, which exercises the
    // leftover samples.
    for (std::uint32_t frames : {512u, 480u, 7u, 1024u}) {
      const auto in = pelorin::testing::seededNoise(2 * frames, frames);
      auto out = in, expected = in;
      bank.process(out.data(), frames, 2);
      // Channel c starts at c * frames, so with 480 frames the right channel begins at sample 480.
      // The channel number passed to the filter selects the history it uses.
      for (std::uint32_t c = 0; c < 2; ++c)
        for (const auto& f : reference) f->process(expected.data() + c * frames, frames, int(c));
      ASSERT_TRUE(testing::matchesReference(out, expected, set)) << frames;
      // Guards against a match that means nothing because neither side changed the audio.
      ASSERT_FALSE(sameBytes(out, in)) << frames;
    }
  }
}

// Every built-in preset over two and a half seconds of a music-like signal
// in the render path's blocks, tails into silence included: what the
// listener hears from each instruction set is what the bands one after the
// other give.
TEST(EqualizerFilterBank, EveryPresetOnMusicMatchesOneBandAfterTheOther) {
  // 512 * 240 is 122880 frames per channel, or 2.56 s at 48000 Hz.
  constexpr std::uint32_t kBlock = 512, kBlocks = 240;
  const auto signal = testing::musicLikeSignal(std::size_t{kBlock} * kBlocks, 3);
  for (InstructionSet set : kAllInstructionSets) {
    if (!instructionSetSupported(set)) continue;
    for (const EqualizerPreset& preset : builtInPresets()) {
      SCOPED_TRACE(::testing::Message() << (set == InstructionSet::avx2Fma ? "avx2Fma " : "baseline ")
                                        << preset.name);
      // A new bank for each preset starts with empty history, as the new reference filters do.
      EqualizerFilterBank bank;
      ASSERT_TRUE(bank.useInstructionSet(set));
      bank.updateFilters(preset.bands);
      const auto reference = referenceFilters(preset.bands, bank.sampleRate());
      std::vector<float> left, right, expectedLeft, expectedRight;
      std::vector<float> block(2 * kBlock);
      for (std::uint32_t b = 0; b < kBlocks; ++b) {
        const std::size_t from = std::size_t{b} * kBlock;
        std::copy_n(signal.left.begin() + from, kBlock, block.begin());
        std::copy_n(signal.right.begin() + from, kBlock, block.begin() + kBlock);
        auto expected = block;
        bank.process(block.data(), kBlock, 2);
        for (std::uint32_t c = 0; c < 2; ++c)
          for (const auto& f : reference) f->process(expected.data() + c * kBlock, kBlock, int(c));
        // The channels are collected and compared whole after the last block, so matchesReference
        // judges one continuous signal per channel and not 240 short pieces.
        left.insert(left.end(), block.begin(), block.begin() + kBlock);
        right.insert(right.end(), block.begin() + kBlock, block.end());
        expectedLeft.insert(expectedLeft.end(), expected.begin(), expected.begin() + kBlock);
        expectedRight.insert(expectedRight.end(), expected.begin() + kBlock, expected.end());
      }
      EXPECT_TRUE(testing::matchesReference(left, expectedLeft, set)) << "left";
      EXPECT_TRUE(testing::matchesReference(right, expectedRight, set)) << "right";
    }
  }
}

TEST(EqualizerFilterBank, GlobalGainMultipliesByItsFloatValueOnlyWhenNotZero) {
  EqualizerFilterBank bank;
  bank.updateFilters({});  // no bands: only the global gain acts
  const auto in = pelorin::testing::seededNoise(300, 8);
  auto out = in;
  // The 300 samples are three channels of 100 frames.
  bank.process(out.data(), 100, 3);
  EXPECT_TRUE(sameBytes(in, out));

  // The first pass left the buffer equal to the input, so the second pass can be checked against
  // the input times the gain.
  bank.setGlobalGain(6);
  bank.process(out.data(), 100, 3);
  // 6 dB is a factor of about 1.995. It is rounded to float before the multiplication because the
  // comparison is exact; multiplying in double could differ in the last bit.
  const float g = static_cast<float>(std::pow(10.0, 6.0 / 20.0));
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], in[i] * g);
}

TEST(EqualizerFilterBank, ThirdChannelGetsGlobalGainButNoFiltering) {
  EqualizerFilterBank bank;
  auto bands = defaultBands();
  bands[5].gain = 12;
  bank.updateFilters(bands);
  bank.setGlobalGain(-6);
  const auto in = pelorin::testing::seededNoise(3 * 256, 2);
  auto out = in;
  bank.process(out.data(), 256, 3);
  const float g = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
  // With 256 frames per channel, samples 512 to 767 are the third channel, which must show the
  // gain and nothing else.
  for (std::size_t i = 512; i < 768; ++i) EXPECT_EQ(out[i], in[i] * g);
  bool filtered = false;
  // The first channel must differ somewhere from the gain alone, which shows that the 12 dB band
  // was active while the third channel escaped it.
  for (std::size_t i = 0; i < 256; ++i) filtered |= std::abs(out[i] - in[i] * g) > 1e-4f;
  EXPECT_TRUE(filtered);
}

TEST(EqualizerFilterBank, SameCountUpdatesInPlaceOtherCountRebuilds) {
  EqualizerFilterBank bank;
  auto bands = defaultBands();
  bank.updateFilters(bands);
  const auto first = bank.liveFilters();
  auto block = pelorin::testing::seededNoise(1024, 3);
  bank.process(block.data(), 512, 2);
  // One saved output of the first filter in channel 0. It must not be zero, or the later
  // comparisons could not tell kept history from cleared history.
  const double y1 = (*first)[0]->history(0).y1;
  ASSERT_NE(y1, 0.0);

  bands[0].gain = 5;
  bank.updateFilters(bands);
  // With the band count unchanged the same filters stay live and keep their history, so an edit
  // does not interrupt the sound. Only the coefficients move: b0 is 1 for a peaking band at 0 dB
  // and differs at 5 dB.
  EXPECT_EQ(bank.liveFilters(), first);
  EXPECT_EQ((*first)[0]->history(0).y1, y1);
  EXPECT_NE((*first)[0]->coefficients().b0, 1.0);

  // Going from ten bands to nine brings in a new set of filters with zeroed history, which still
  // takes over the 5 dB set earlier.
  bands.pop_back();
  bank.updateFilters(bands);
  const auto second = bank.liveFilters();
  EXPECT_NE(second, first);
  ASSERT_EQ(second->size(), 9u);
  EXPECT_EQ((*second)[0]->history(0).y1, 0.0);
  EXPECT_EQ((*second)[0]->gain, 5.0);
}

// Main thread edits bands (in place and with rebuilds) while a render thread
// processes blocks. Run under ThreadSanitizer in CI.
TEST(EqualizerFilterBank, ConcurrentEditsAndRenderingStayFinite) {
  EqualizerFilterBank bank;
  bank.updateFilters(defaultBands());
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> allFinite{true};
  std::thread render([&] {
    std::vector<float> buffer(2 * 512);
    unsigned seed = 1;
    while (!stop.load()) {
      for (auto& x : buffer) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, so the int is not negative. The remainder 0 to 2000 becomes
        // -1000 to 1000 and then -0.25 to 0.25.
        x = static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000) / 4000.0f;
      }
      bank.process(buffer.data(), 512, 2);
      for (float x : buffer)
        if (!std::isfinite(x)) allFinite = false;
      blocks.fetch_add(1);
    }
  });
  auto bands = defaultBands();
  // Goes on for at least 2000 edits and until 200 blocks are rendered, so the two threads overlap.
  // The break below ends the loop if rendering hardly advances, and the final count then reports
  // it.
  for (int i = 0; i < 2000 || blocks.load() < 200; ++i) {
    // Gains run from -12 to 12 and the q values below from 0.3 to 3.9, usually on two different
    // bands in one step.
    bands[static_cast<std::size_t>(i) % bands.size()].gain = (i % 25) - 12;
    bands[static_cast<std::size_t>(i * 7) % bands.size()].q = 0.3 + (i % 10) * 0.4;
    // An eleventh band arrives at step 50 of each hundred and leaves at step 99, so the count
    // switches between 10 and 11 and forces rebuilds among the in-place edits.
    if (i % 100 == 50) bands.push_back(BandConfig{.frequency = 300.0 + i % 900});
    if (i % 100 == 99 && bands.size() > 10) bands.pop_back();
    bank.updateFilters(bands);
    bank.setGlobalGain((i % 7) - 3);
    bank.setEnabled(i % 13 != 0);
    if (i > 100000) break;
  }
  // The render loop ends only on this flag, so it must be set before join.
  stop = true;
  render.join();
  EXPECT_TRUE(allFinite.load());
  EXPECT_GE(blocks.load(), 200);
}

}  // namespace
}  // namespace pelorin::audio
