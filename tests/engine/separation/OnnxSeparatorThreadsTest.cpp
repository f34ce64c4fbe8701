// One separator shared by several threads, as the job server uses it: every
// call gets the same result as it would alone.
#include <gtest/gtest.h>

#include <thread>

#include "OnnxSeparator.h"
#include "SeparationModels.h"

namespace veltrum {
namespace {

TEST(OnnxSeparatorThreads, ConcurrentCallsMatchSequentialOnes) {
  auto loaded = OnnxSeparator::load(testing::separation_model("gain.onnx"));
  ASSERT_TRUE(loaded) << loaded.error().report();
  const std::shared_ptr<const Separator> separator = std::move(*loaded);

  constexpr int kThreads = 3;
  std::vector<AudioBuffer> songs;
  std::vector<StemBuffers> alone;
  for (int t = 0; t < kThreads; ++t) {
    // Two segments each; the third song also goes through rate conversion.
    songs.push_back(t == 2 ? testing::test_song(400000, 48000) : testing::test_song(308701 + 1000 * t));
    alone.push_back(separator->separate(songs.back()).value());
  }

  std::vector<Result<StemBuffers>> together(kThreads, std::unexpected(Error("not run")));
  std::vector<std::vector<float>> progress(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      together[t] = separator->separate_with_progress(songs[t], [&, t](float p) { progress[t].push_back(p); });
    });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    ASSERT_TRUE(together[t]) << together[t].error().report();
    EXPECT_EQ(progress[t], (std::vector<float>{0.5f, 1.0f}));
    for (std::size_t s = 0; s < 6; ++s) {
      EXPECT_EQ((*together[t])[s].second.channels, alone[t][s].second.channels) << t << " " << s;
    }
  }
}

}  // namespace
}  // namespace veltrum
