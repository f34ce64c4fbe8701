#pragma once
// The reverb's late tail. Each input channel first passes a chain of
// all-pass diffusers (a click becomes a dense burst at once), then feeds 16
// delay lines whose lengths are distinct primes (so no two lines share an
// echo period) spread geometrically between the minimum and maximum delay.
// The lines are fed back through a 16-point Hadamard matrix (orthogonal: the
// loop itself neither gains nor loses energy), their read positions move by
// a few samples at a slow rate (no fixed comb resonance survives), and each
// line ends in a one-pole absorption filter whose gain at 0 Hz and at the
// Nyquist frequency makes the tail fall by 60 dB in the two decay times.
//
// wetGain() is the factor that brings the tail of a white signal to the
// loudness of that signal, computed from the lines' filters for the current
// shape, so every room is equally loud at 100 % wet.
#include <array>
#include <cstdint>
#include <vector>

#include "core/WideVectors.h"

namespace pelorin::units {

class FeedbackDelayNetwork {
 public:
  static constexpr int kLines = 16;
  static constexpr int kDiffusers = 8;  // per channel
  static constexpr double kLongestDelaySeconds = 1.0;
  // Peak change of each line's length, in samples, and its rate.
  static constexpr double kModulationDepth = 3.0;
  static constexpr double kModulationHz = 0.8;
  // Only every fourth line is modulated: enough to break up fixed
  // resonances, and the interpolated read costs more than a plain one.
  static constexpr int kModulatedEvery = 4;
  static constexpr int kModulated = kLines / kModulatedEvery;
  // Samples between updates of the modulated delays (a power of two).
  static constexpr std::uint32_t kModulationStep = 16;

  // Allocates the lines for `sampleRate`; clears the tail.
  void prepare(double sampleRate);
  void reset();

  // Real-time safe: recomputes lengths, filters and the wet gain without
  // allocating. Values are clamped to what the lines can hold and to decays
  // above 1 ms.
  void setShape(double minDelay, double maxDelay, double decayAt0Hz, double decayAtNyquist) noexcept;

  // Adds n input frames and writes n frames of the wet (reverberant) signal,
  // before wetGain(). Any n: the work is done in segments no longer than the
  // shortest line, so every sample a segment reads was written before it.
  void process(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
               std::uint32_t n) noexcept;

  // Whether process() runs its AVX2 copy (the default where the processor
  // has it) or the baseline one; both give the same bits. Returns what it
  // will use: false when asked for AVX2 on a processor without it.
  bool useWideVectors(bool wide) noexcept;

  const std::array<std::uint32_t, kLines>& lengths() const { return lengths_; }
  float wetGain() const { return wetGain_; }

 private:
  struct AllPass {
    std::uint32_t length = 1;
    std::uint32_t offset = 0;  // into diffusion_
  };
  // Samples handled together: short enough for the scratch to stay in the
  // first-level cache, long enough for the loops over it to vectorise.
  static constexpr std::uint32_t kSegment = 128;

  void processWide(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
                   std::uint32_t n) noexcept;
  void processBaseline(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
                       std::uint32_t n) noexcept;
  void processSegments(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
                       std::uint32_t n) noexcept;
  void diffuse(int channel, const float* in, float* out, std::uint32_t n) noexcept;
  void readLines(std::uint32_t n) noexcept;
  void updateModulation() noexcept;
  void absorb(std::uint32_t n) noexcept;
  void setModulatedDelays() noexcept;
  void processSegment(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
                      std::uint32_t n) noexcept;
  // The lines sit one cache line more than a power of two apart: at a
  // power-of-two distance the sixteen writes of one sample all fall in the
  // same cache set and keep evicting each other.
  std::size_t lineStride() const noexcept { return std::size_t{mask_} + 1 + 16; }
  void updateWetGain() noexcept;

  bool wide_ = processorHasWideVectors();
  double sampleRate_ = 48000;
  std::uint32_t mask_ = 0;
  std::uint32_t writePos_ = 0;
  std::vector<float> lines_;  // kLines x (mask_ + 1)
  std::array<std::uint32_t, kLines> lengths_{};
  std::array<float, kLines> b0_{};  // absorption filter: y = b0 x + a y[-1]
  std::array<float, kLines> a_{};
  std::array<float, kLines> state_{};
  std::array<float, kLines> allPassState_{};  // the modulated lines' fractional delay
  float wetGain_ = 1.0f;

  std::array<std::array<AllPass, kDiffusers>, 2> diffusers_{};
  std::uint32_t diffusionMask_ = 0;
  std::uint32_t diffusionPos_ = 0;
  std::vector<float> diffusion_;  // 2 x kDiffusers x (diffusionMask_ + 1)

  // The longest segment for the present lengths (see process()).
  std::uint32_t segmentLimit_ = 1;
  // Per-segment scratch, one row per line.
  alignas(64) float block_[kLines][kSegment]{};
  alignas(64) float diffused_[2][kSegment]{};

  // The modulation's oscillator: (cos, sin) of the phase, turned every
  // kModulationStep samples; the modulated lines' delays it gives.
  double lfoCos_ = 1, lfoSin_ = 0, stepCos_ = 1, stepSin_ = 0;
  std::array<std::uint32_t, kModulated> modulatedWhole_{};
  std::array<float, kModulated> modulatedEta_{};
};

}  // namespace pelorin::units
