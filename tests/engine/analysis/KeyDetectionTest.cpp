/*
 * Checks key finding at three depths: correlating twelve pitch-class values with a shifted
 * profile, choosing a named key from such values, and detecting a key in synthetic chords. The
 * first two use chroma made by rotating a profile, so the right answer is known without any audio.
 * The rest feed in constant chroma, NaN, silence, short input and a zero rate, where the result
 * must be a fixed fallback or no key.
 */
#include "KeyDetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestSignals.h"

namespace veltrum {
namespace {

// Entry k moves to index (k + shift) % 12, so the profile's tonic, entry 0, lands on index shift;
// with shift 7, entry 5 wraps round to 0. shift must not be negative, or the remainder could index
// below the array.
PitchClasses rotate(const PitchClasses& profile, int shift) {
  PitchClasses out{};
  for (int k = 0; k < 12; ++k) out[(k + shift) % 12] = profile[k];
  return out;
}

TEST(CorrelateRotated, LinesTheProfileTonicUpWithTheShift) {
  for (int shift = 0; shift < 12; ++shift) {
    const PitchClasses chroma = rotate(kMinorProfile, shift);
    EXPECT_NEAR(correlate_rotated(chroma, kMinorProfile, shift), 1.0f, 1e-6f) << shift;
    // The remainder brings shift 11 round to tonic 0. One semitone off must score clearly lower,
    // which catches a rotation in the wrong direction.
    EXPECT_LT(correlate_rotated(chroma, kMinorProfile, (shift + 1) % 12), 0.5f) << shift;
  }
  PitchClasses flat;
  flat.fill(0.5f);
  EXPECT_EQ(correlate_rotated(flat, kMajorProfile, 4), 0.0f);  // no variance
  // The negated profile correlates at exactly -1.
  PitchClasses negated{};
  for (int k = 0; k < 12; ++k) negated[k] = -kMajorProfile[k];
  EXPECT_NEAR(correlate_rotated(negated, kMajorProfile, 0), -1.0f, 1e-6f);
}

TEST(ChooseKey, NamesTheBestCandidate) {
  struct Case {
    PitchClasses chroma;
    const char* key;
  } cases[] = {
      {rotate(kMajorProfile, 0), "C Major"},  {rotate(kMajorProfile, 7), "G Major"},
      {rotate(kMinorProfile, 1), "C# Minor"}, {rotate(kMinorProfile, 9), "A Minor"},
      {rotate(kMajorProfile, 10), "A# Major"},
  };
  for (const auto& c : cases) {
    const auto key = choose_key(c.chroma);
    ASSERT_TRUE(key) << c.key;
    EXPECT_EQ(key->key, c.key);
    EXPECT_GT(key->confidence, 0.0f) << c.key;
    EXPECT_LE(key->confidence, 1.0f) << c.key;
  }
}

TEST(ChooseKey, EqualCorrelationsPreferLowerTonicThenMajor) {
  PitchClasses flat;
  flat.fill(1.0f);  // no variance: every candidate correlates at 0
  const auto key = choose_key(flat);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "C Major");
  EXPECT_EQ(key->confidence, 0.0f);
}

TEST(ChooseKey, NotANumberGivesNoKeyWithoutBreakingTheOrdering) {
  PitchClasses chroma = rotate(kMajorProfile, 2);
  // One bad entry is enough, because each rotation of a profile still uses all twelve values.
  chroma[5] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(choose_key(chroma));
  chroma.fill(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(choose_key(chroma));
}

// A lone triad also fits its relative key fairly well, so the margin over the
// runner-up stays small.
TEST(DetectKey, TriadsAtSeveralRates) {
  struct Case {
    std::initializer_list<int> notes;
    std::uint32_t rate;
    const char* key;
  } cases[] = {
      {{60, 64, 67}, 44100, "C Major"}, {{60, 64, 67}, 48000, "C Major"}, {{60, 64, 67}, 22050, "C Major"},
      {{57, 60, 64}, 44100, "A Minor"}, {{57, 60, 64}, 48000, "A Minor"}, {{67, 71, 74, 60, 64, 67, 62, 66, 69}, 44100, "G Major"},  // I, IV and V together
      {{61, 64, 68}, 44100, "C# Minor"},
  };
  for (const auto& c : cases) {
    const auto key = detect_key(test::chord(c.notes, 3.0, c.rate), c.rate);
    ASSERT_TRUE(key) << c.key << " at " << c.rate;
    EXPECT_EQ(key->key, c.key) << c.rate;
    EXPECT_GT(key->confidence, 0.0f) << c.key << " at " << c.rate;
    EXPECT_LT(key->confidence, 0.5f) << c.key << " at " << c.rate;
  }
}

TEST(DetectKey, NeedsTwoFramesOfSignal) {
  const auto triad = test::chord({60, 64, 67}, 1.0, 44100);
  // One sample decides: 8191 give no key and 8192 give one, from the same triad.
  EXPECT_FALSE(detect_key({triad.begin(), triad.begin() + 8191}, 44100));
  EXPECT_TRUE(detect_key({triad.begin(), triad.begin() + 8192}, 44100));
  EXPECT_FALSE(detect_key(std::vector<float>(44100, 0.0f), 44100));  // silence: the chroma sums to 0
  EXPECT_FALSE(detect_key(triad, 0));                                // no rate: no bin has a pitch
}

}  // namespace
}  // namespace veltrum
