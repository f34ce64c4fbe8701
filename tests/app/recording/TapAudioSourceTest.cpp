// A screen recording's sound source on a recording tap: what the engine
// hands over from the moment a capture starts is delivered, however late the
// source's own reading thread first runs on a busy machine.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "RecordingTap.h"
#include "TapAudioSource.h"

namespace pelorin::recording {
namespace {

using namespace std::chrono_literals;

TEST(TapAudioSourceTest, SoundHandedOverAsTheCaptureStartsIsDelivered) {
  RecordingTap tap;
  const std::vector<float> block(480, 0.5f);
  TapAudioSource source(tap, {.sampleRate = [] { return 48000; },
                              .onActive =
                                  [&](bool active) {
                                    // The engine's writer runs as soon as it is told, before
                                    // the source's thread has read anything.
                                    if (active) tap.pushMono(block.data(), std::uint32_t(block.size()));
                                  }});
  std::mutex mutex;
  std::size_t heard = 0;
  source.start([&](capture::AudioBuffer buffer) {
    const std::lock_guard lock(mutex);
    for (int i = 0; i < buffer.frameCount(); ++i) heard += buffer.samples[std::size_t(2 * i)] == 0.5f;
  });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const std::lock_guard lock(mutex);
      if (heard >= block.size()) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  source.stop();
  EXPECT_EQ(heard, block.size()) << "frames of the block heard";
}

}  // namespace
}  // namespace pelorin::recording
