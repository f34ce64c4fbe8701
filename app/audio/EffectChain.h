#pragma once
// The effect-unit chain as the render thread runs it: a snapshot of the
// units and their bypass flags, replaced whole by the main thread. A render
// pass announces the snapshot it uses (a single-reader hazard pointer), so
// the main thread frees a replaced snapshot, and with it the last reference
// to a removed unit, only once no pass can still be using it. The render
// thread never frees anything. Free of Qt so it runs under the sanitizers.
//
// One render thread calls process(); everything else is main-thread work.
#include <atomic>
#include <memory>
#include <vector>

#include "EffectUnit.h"

namespace pelorin::audio {

class EffectChain {
 public:
  static constexpr std::uint32_t kMaxFrames = 4096;
  static constexpr std::uint32_t kChannels = 2;
  static constexpr double kSampleRate = 48000;

  struct Entry {
    std::shared_ptr<units::EffectUnit> unit;
    bool bypassed = false;
  };

  EffectChain();
  ~EffectChain();  // the owner makes sure no render pass is running
  EffectChain(const EffectChain&) = delete;
  EffectChain& operator=(const EffectChain&) = delete;

  // Main thread: prepares a unit for this chain (48 kHz planar stereo, at most
  // 4096 frames, input through inputCallback) and initialises it.
  units::Status configure(units::EffectUnit& unit);

  // Main thread: makes `entries` the chain the next render pass runs, then
  // frees what it can of the replaced snapshots.
  void publish(std::vector<Entry> entries);
  // Main thread: frees replaced snapshots no render pass can still use.
  // Returns the number still waiting.
  std::size_t collectRetired();

  // Render thread: runs the chain in place over the first min(frames, 4096)
  // frames; later frames pass untouched. A unit that fails is passed over
  // for that block with its input restored.
  void process(float* left, float* right, std::uint32_t frames) noexcept;

  // The input callback installed on every hosted unit (context: the chain).
  static units::Status inputCallback(void* context, units::RenderFlags* flags, const units::AudioTimeStamp* time,
                                     std::uint32_t bus, std::uint32_t frames, units::AudioBufferList* data);

 private:
  struct Snapshot {
    std::vector<Entry> entries;
  };
  Snapshot* acquire() noexcept;

  std::atomic<Snapshot*> current_;
  std::atomic<Snapshot*> inUse_{nullptr};
  // Main thread: the live snapshot and the replaced ones not yet freed.
  std::unique_ptr<Snapshot> live_;
  std::vector<std::unique_ptr<Snapshot>> retired_;

  // Render thread only.
  std::vector<float> tempLeft_, tempRight_;
  const float* inputLeft_ = nullptr;
  const float* inputRight_ = nullptr;
  std::uint32_t inputFrames_ = 0;
  units::AudioBufferList bufferList_;
  // Units skip a repeated time stamp, so each block carries the stream position.
  double sampleTime_ = 0;
};

}  // namespace pelorin::audio
