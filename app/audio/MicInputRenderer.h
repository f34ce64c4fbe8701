#pragma once
// The microphone's input callback: what the capture unit's real-time thread
// does with each block. It renders the block into a preallocated mono
// scratch buffer, applies the microphone volume, converts the capture rate
// to the virtual device's rate with a linear interpolator that carries its
// position from block to block, and writes the same sample into every
// channel of the microphone ring before publishing the ring's write head.
//
// Free of Qt and of the engine, so it can be driven directly over a ring in
// memory. The main thread prepares it before the unit starts and releases it
// after the unit stopped; while a unit runs it touches only the atomics.
#include <atomic>
#include <cstdint>
#include <memory>

#include "PelorinSharedRing.h"
#include "RealtimeMirrors.h"
#include "hal/AudioTypes.h"
#include "log/Logger.h"

namespace pelorin::audio {

class MicInputRenderer {
 public:
  // The scratch buffer holds at least this many frames, more when the
  // device's buffers can be larger.
  static constexpr std::uint32_t kScratchFrames = 4096;
  static constexpr double kDefaultSampleRate = 48000.0;
  // Rates closer than this are copied, not resampled.
  static constexpr double kRateTolerance = 0.5;
  static constexpr std::int64_t kFailureLogInterval = 200;
  static constexpr std::int64_t kPeakInterval = 8;
  // The status counted for a block larger than the scratch buffer.
  static constexpr sim::Status kTooManyFramesToProcess = -10874;

  // Renders `frames` captured frames into `data` (the unit's render call).
  using RenderInput = sim::Status (*)(void* unit, std::uint32_t* actionFlags, const sim::AudioTimeStamp* timeStamp,
                                      std::uint32_t bus, std::uint32_t frames, sim::AudioBufferList* data);

  MicInputRenderer(const RealtimeMirrors& mirrors, std::atomic<float>& micPeak);
  ~MicInputRenderer();
  MicInputRenderer(const MicInputRenderer&) = delete;
  MicInputRenderer& operator=(const MicInputRenderer&) = delete;

  // Main thread, while no unit runs. prepare() allocates the scratch buffer
  // for blocks of up to `maxFrames` frames (the device's largest buffer;
  // never less than kScratchFrames), takes the unit's render call and the
  // capture rate, and restarts the interpolator and the failure count;
  // release() frees the buffer.
  void prepare(RenderInput render, void* unit, double captureSampleRate, std::uint32_t maxFrames = kScratchFrames);
  std::uint32_t scratchFrames() const { return scratchFrames_; }
  void release();
  bool isPrepared() const { return scratch_ != nullptr; }
  // Main thread, while no unit runs: `tap` receives every captured block as
  // it came from the device (mono, capture rate, before the volume), on the
  // real-time thread; it must be real-time safe. Null removes it.
  using CaptureTap = void (*)(void* context, const float* mono, std::uint32_t frames) noexcept;
  void setCaptureTap(CaptureTap tap, void* context) {
    tap_ = tap;
    tapContext_ = context;
  }
  // The ring to write (none: blocks are rendered but not written).
  void attachRing(ring::PelorinSharedMic* ring) { ring_.store(ring, std::memory_order_release); }

  // Main thread, at any time: the rate the ring is written at.
  void setTargetSampleRate(double rate) { targetRate_.store(rate, std::memory_order_relaxed); }
  double targetSampleRate() const { return targetRate_.load(std::memory_order_relaxed); }
  double captureSampleRate() const { return captureRate_; }

  // Counters shared with the main thread.
  std::int64_t inputCbCount() const { return inputCbCount_.load(std::memory_order_relaxed); }
  std::int64_t renderFailCount() const { return renderFailCount_.load(std::memory_order_relaxed); }
  void resetRenderFailCount() { renderFailCount_.store(0, std::memory_order_relaxed); }

  // The capture unit's input callback; refCon is the renderer. Always succeeds.
  static sim::Status captureMicInput(void* refCon, std::uint32_t* actionFlags, const sim::AudioTimeStamp* timeStamp,
                                     std::uint32_t bus, std::uint32_t frames, sim::AudioBufferList* data);

  // Real-time state, for tests (read while no callback runs).
  double resamplePhase() const { return resamplePhase_; }
  float resampleLastSample() const { return lastSample_; }

 private:
  void onInput(std::uint32_t* actionFlags, const sim::AudioTimeStamp* timeStamp, std::uint32_t bus,
               std::uint32_t frames) noexcept;
  void renderFailed(sim::Status status) noexcept;
  // Writes the captured block: returns false when the ring's header cannot
  // be indexed within the file.
  bool write(ring::PelorinSharedMic& ring, const float* samples, std::uint32_t frames, float gain) noexcept;

  const RealtimeMirrors& mirrors_;
  std::atomic<float>& micPeak_;
  log::Logger log_{"AudioEngine"};

  // Set by the main thread while no unit runs.
  RenderInput render_ = nullptr;
  void* unit_ = nullptr;
  std::unique_ptr<float[]> scratch_;
  std::uint32_t scratchFrames_ = 0;
  double captureRate_ = kDefaultSampleRate;
  CaptureTap tap_ = nullptr;
  void* tapContext_ = nullptr;
  std::atomic<ring::PelorinSharedMic*> ring_{nullptr};
  std::atomic<double> targetRate_{kDefaultSampleRate};

  // Real-time thread.
  sim::AudioBufferList list_;
  double resamplePhase_ = 0;
  float lastSample_ = 0;
  std::atomic<std::int64_t> inputCbCount_{0};
  std::atomic<std::int64_t> renderFailCount_{0};
};

}  // namespace pelorin::audio
