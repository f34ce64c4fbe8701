#pragma once
// The output render path: what the output unit's render callback does with
// each block. It reads the output ring a jitter cushion behind the driver's
// write head, converts the driver's rate to 48000 Hz with a linear
// interpolator whose ratio also follows the ring's fill level, runs the block
// through the live stems, the equalizer, the reverb, the effect chain and the
// spectrum tap, and writes it with the master volume ramp and the balance.
//
// Free of Qt and of the engine, so it can be driven directly over a ring in
// memory. The main thread sets it up before the unit starts and afterwards
// touches only the atomics marked "main thread" below.
#include <atomic>
#include <cstdint>
#include <memory>

#include "EffectChainStage.h"
#include "EqualizerFilterBank.h"
#include "LiveStemBuffers.h"
#include "PelorinSharedRing.h"
#include "RealtimeMirrors.h"
#include "ReverbInputContext.h"
#include "ReverbRenderStage.h"
#include "SpectrumStage.h"
#include "core/WideVectors.h"
#include "hal/AudioTypes.h"

namespace pelorin::audio {

// A block's volume ramp: the gain reached so far, its change per frame, and
// the balance's gains for the left and right channel.
struct OutputRamp {
  float v;
  float d;
  float lg;
  float rg;
};

class OutputRenderer {
 public:
  static constexpr double kRenderSampleRate = 48000.0;
  static constexpr std::int64_t kJitterCushionFrames = 2048;
  static constexpr double kAsrcGain = 0.05;
  static constexpr double kAsrcMaxAdjust = 0.03;
  static constexpr std::uint32_t kProcBufferFloats = 8192;
  static constexpr std::uint32_t kMaxSliceFrames = kProcBufferFloats / 2;
  // Head room kept above the underrun limit when a block needs more than the
  // nominal cushion (large blocks or high driver rates).
  static constexpr std::int64_t kCushionMargin = 512;
  // The device's full scale: what the final stage clamps every sample to.
  static constexpr float kFullScale = 1.0f;
  // How far past full scale a sample read from the ring may go (+24 dB):
  // mixes of several applications pass above full scale, nothing real
  // passes this far.
  static constexpr float kRingHeadroom = 16.0f;

  OutputRenderer(const RealtimeMirrors& mirrors, EqualizerFilterBank& equalizer);
  ~OutputRenderer();
  OutputRenderer(const OutputRenderer&) = delete;
  OutputRenderer& operator=(const OutputRenderer&) = delete;

  // Set-up (main thread, before the unit starts). The ring stays mapped for
  // the renderer's life; the read head starts at the ring's write head.
  void attachRing(ring::PelorinSharedAudio* ring);
  void allocateProcBuffer();
  bool hasRing() const { return shmPtr_ != nullptr; }
  bool hasProcBuffer() const { return procBuffer_ != nullptr; }

  // Main thread, at any time.
  void setDriverSampleRate(double rate) { driverSampleRate_.store(rate, std::memory_order_relaxed); }
  double driverSampleRate() const { return driverSampleRate_.load(std::memory_order_relaxed); }
  void setPriming() { isPrimingOutput_.store(true, std::memory_order_relaxed); }
  // An output restart: start afresh from the ring's current write head.
  void restartFromWriteHead();
  void setStemBuffers(LiveStemBuffers* stems) { stems_.store(stems, std::memory_order_release); }
  void setReverbStage(ReverbRenderStage* reverb) { reverb_.store(reverb, std::memory_order_release); }
  void setEffectChain(EffectChainStage* chain) { effects_.store(chain, std::memory_order_release); }
  void setSpectrum(SpectrumStage* spectrum) { spectrum_.store(spectrum, std::memory_order_release); }
  float outputPeak() const { return outputPeak_.load(std::memory_order_relaxed); }

  // The cushion actually kept for blocks of `frames` frames at rate factor
  // `factor`: the nominal 2048 frames, or more when a block needs more than
  // that (otherwise every block would underrun for ever).
  static std::int64_t effectiveCushion(std::uint32_t frames, double factor);
  // driverSampleRate / 48000 when the driver's rate is plausible, else 1.
  static double rateFactor(double driverSampleRate);
  // Whether a ring with these header values can be indexed safely (reading
  // with stride 2). Takes values, not the ring: another process may change
  // the shared header between a check and a use, so each callback reads
  // every header word once and works only with what it read.
  static bool ringHeaderUsable(std::uint32_t capacity, std::uint32_t channelCount);

  // Render thread. Always returns 0.
  sim::Status render(const sim::AudioTimeStamp* timeStamp, std::uint32_t frames,
                     sim::AudioBufferList* buffers) noexcept;

  // Whether the per-sample loops run their AVX2 copy (the default where the
  // processor has it) or the baseline one; both give the same bits. Set-up
  // only. Returns what will be used.
  bool useWideVectors(bool wide) noexcept;

  // Render-thread state, for tests (read while no render runs).
  std::int64_t shmReadHead() const { return shmReadHead_.load(std::memory_order_relaxed); }
  double shmReadPos() const { return shmReadPos_; }
  bool isPrimingOutput() const { return isPrimingOutput_.load(std::memory_order_relaxed); }
  std::int64_t outputCbCount() const { return outputCbCount_; }
  float smoothedVolume() const { return smoothedVolume_; }
  double lastStep() const { return lastStep_; }

 private:
  // Priming, backlog, re-synchronisation and underrun for a block of n
  // frames; false means the block is silence. Sets the resampling ratio.
  bool positionBlock(std::uint32_t n, std::uint32_t capacity, double& step) noexcept;
  void processSlice(const sim::AudioTimeStamp& timeStamp, std::uint32_t n, std::uint32_t capacity, double step,
                    float* out, OutputRamp& ramp, float& peak) noexcept;
  void runStages(const sim::AudioTimeStamp& timeStamp, std::uint32_t n, float* left, float* right) noexcept;
  static void silence(sim::AudioBufferList& buffers) noexcept;

  const RealtimeMirrors& mirrors_;
  EqualizerFilterBank& equalizer_;

  ring::PelorinSharedAudio* shmPtr_ = nullptr;
  const float* shmBufferPtr_ = nullptr;
  std::unique_ptr<float[]> procBuffer_;

  std::atomic<std::int64_t> shmReadHead_{0};
  std::atomic<bool> isPrimingOutput_{true};
  std::atomic<double> driverSampleRate_{48000.0};

  std::atomic<LiveStemBuffers*> stems_{nullptr};
  std::atomic<ReverbRenderStage*> reverb_{nullptr};
  std::atomic<EffectChainStage*> effects_{nullptr};
  std::atomic<SpectrumStage*> spectrum_{nullptr};

  bool wide_ = processorHasWideVectors();

  // Render thread only.
  double shmReadPos_ = 0;
  float smoothedVolume_ = 1.0f;
  std::int64_t outputCbCount_ = 0;
  double lastStep_ = 0;
  ReverbInputContext reverbInputCtx_;
  sim::AudioBufferList reverbABL_;

  std::atomic<float> outputPeak_{0.0f};
};

}  // namespace pelorin::audio
