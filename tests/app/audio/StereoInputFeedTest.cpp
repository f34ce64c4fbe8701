/*
 * Tests feedStereoInput, which copies a left and a right source into the buffers of an
 * AudioBufferList. With two buffers it writes each channel to its own; with one it interleaves
 * them. The copy is bounded by both frame counts and by each buffer's byte size, and the tests
 * tell written from untouched samples by the zeros the targets start with.
 */
#include "StereoInputFeed.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin::audio {
namespace {

using units::AudioBufferList;

// The right source is the negative of the left, so a sample shows both its position and its
// channel. a and b are the targets.
struct Fixture {
  std::vector<float> left{1, 2, 3, 4, 5, 6, 7, 8}, right{-1, -2, -3, -4, -5, -6, -7, -8};
  std::vector<float> a = std::vector<float>(8, 0.0f), b = std::vector<float>(8, 0.0f);
};

TEST(StereoInputFeed, PlanarCopyStopsAtTheShorterOfBlockAndRequest) {
  Fixture f;
  auto list = AudioBufferList::stereo(f.a.data(), f.b.data(), 8);
  feedStereoInput(f.left.data(), f.right.data(), 4, 8, &list, PlanarSources::bothOrNone);
  EXPECT_EQ(f.a, (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(f.b, (std::vector<float>{-1, -2, -3, -4, 0, 0, 0, 0}));
  // Now the second count is the smaller one. Two frames are copied, so the element at index 4
  // keeps its zero.
  feedStereoInput(f.left.data(), f.right.data(), 8, 2, &list, PlanarSources::each);
  EXPECT_EQ(f.a[1], 2.0f);
  EXPECT_EQ(f.a[4], 0.0f);
}

TEST(StereoInputFeed, MissingSourcesAndBuffers) {
  Fixture f;
  auto list = AudioBufferList::stereo(f.a.data(), f.b.data(), 8);
  // Under bothOrNone a missing right source also holds back the left one; under each, the left is
  // copied and the right target stays as it is.
  feedStereoInput(f.left.data(), nullptr, 8, 8, &list, PlanarSources::bothOrNone);
  EXPECT_EQ(f.a[0], 0.0f);  // both or none
  feedStereoInput(f.left.data(), nullptr, 8, 8, &list, PlanarSources::each);
  EXPECT_EQ(f.a[0], 1.0f);
  EXPECT_EQ(f.b[0], 0.0f);
  // A buffer without memory is skipped, and the other channel is still written.
  list.buffers[0].data = nullptr;
  feedStereoInput(f.left.data(), f.right.data(), 8, 8, &list, PlanarSources::each);
  EXPECT_EQ(f.b[7], -8.0f);
  feedStereoInput(f.left.data(), f.right.data(), 8, 8, nullptr, PlanarSources::each);  // no list: nothing
}

TEST(StereoInputFeed, NeverWritesPastAPlanarBuffer) {
  Fixture f;
  auto list = AudioBufferList::stereo(f.a.data(), f.b.data(), 8);
  // 12 bytes hold 3 floats, so the copy ends there although 8 frames are offered and requested.
  list.buffers[0].byteSize = 12;
  feedStereoInput(f.left.data(), f.right.data(), 8, 8, &list, PlanarSources::each);
  EXPECT_EQ(f.a, (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST(StereoInputFeed, OneBufferGetsInterleavedFramesWithinItsSize) {
  Fixture f;
  std::vector<float> out(8, 0.0f);
  AudioBufferList list;
  list.count = 1;
  // 20 bytes hold 5 floats: two whole frames and the left sample of the third. The limit counts
  // samples, not frames.
  list.buffers[0] = {2, 5 * 4, out.data()};
  feedStereoInput(f.left.data(), f.right.data(), 8, 8, &list, PlanarSources::each);
  EXPECT_EQ(out, (std::vector<float>{1, -1, 2, -2, 3, 0, 0, 0}));
  std::vector<float> untouched(8, 0.0f);
  // Interleaving needs both sources, even under each. The second call has both but zero frames, so
  // the buffer stays untouched either way.
  list.buffers[0] = {2, 32, untouched.data()};
  feedStereoInput(f.left.data(), nullptr, 8, 8, &list, PlanarSources::each);
  feedStereoInput(f.left.data(), f.right.data(), 0, 8, &list, PlanarSources::each);
  EXPECT_EQ(untouched, std::vector<float>(8, 0.0f));
}

}  // namespace
}  // namespace pelorin::audio
