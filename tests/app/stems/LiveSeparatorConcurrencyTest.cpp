// The render side of the live separator while inference runs beside it: one
// thread feeds and reads 512-frame blocks as the render callback does, the
// inference queue runs the gain model back to back. Under ThreadSanitizer
// this shows the render side free of data races; everywhere it counts the
// render thread's allocations, which must be none.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "LiveSeparatorHarness.h"

namespace {
thread_local bool countingAllocations = false;
std::atomic<std::int64_t> renderAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (countingAllocations) renderAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace pelorin::stems {
namespace {

TEST(LiveSeparatorConcurrencyTest, RenderSideRunsBesideInferenceWithoutLocksOrAllocations) {
  testing::SeparatorUnderTest t(testing::liveModel("Demucs.onnx"));
  t.separator.setEnabled(true);
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> stemBlocks{0};
  std::thread render([&] {
    std::vector<float> left, right;
    testing::songFrames(0, 512, left, right);
    std::vector<float> outL(512), outR(512);
    auto& buffers = t.separator.buffers();
    // Bounded: at most 20,000 blocks (about 20 s at the pace below).
    for (int block = 0; block < 20000 && !stop.load(); ++block) {
      countingAllocations = true;
      buffers.appendInput(left.data(), right.data(), 512);
      const bool got = buffers.readStems(outL.data(), outR.data(), 512);
      countingAllocations = false;
      if (got) stemBlocks.fetch_add(1);
      // About ten times real time: runs keep finding new frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const bool ran = t.console.waitFor("[StemSeparator] inference: ", 3);
  stop.store(true);
  render.join();
  t.separator.setEnabled(false);
  ASSERT_TRUE(ran);
  ASSERT_TRUE(t.console.waitFor("[StemSeparator] inference loop stopped"));
  EXPECT_GT(stemBlocks.load(), 0);
  EXPECT_EQ(renderAllocations.load(), 0);
}

}  // namespace
}  // namespace pelorin::stems
