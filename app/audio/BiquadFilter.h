#pragma once
// One second-order IIR section (Direct Form I, double precision) with a
// separate history for the left and right channel.
//
// Parameter fields belong to the main thread: set them, then call
// updateCoefficients() once, which publishes coefficients and bypass flag as
// one unit. process() runs on the render thread: it reads that unit with a
// sequence check (never a mixture of two updates), never blocks, never
// allocates, and is the only code touching the history after construction.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "BiquadChain.h"
#include "FilterType.h"

namespace pelorin::audio {

struct BiquadCoefficients {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // already divided by a0
};

// Coefficients for the given parameters, computed with the textbook
// (RBJ cookbook) formulas after bringing the parameters into a range where
// the filter is stable: frequency within 1 Hz ... 0.49 x rate, q within
// 0.01 ... 100, a non-finite gain as 0 dB and a non-positive rate as 48 kHz.
BiquadCoefficients computeBiquadCoefficients(FilterType type, double frequency, double gain, double q,
                                             double sampleRate);

class BiquadFilter {
 public:
  static constexpr int channelCount = 2;

  struct History {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };

  explicit BiquadFilter(double sampleRate);

  FilterType filterType = FilterType::peakingEQ;
  double frequency = 1000.0;
  double gain = 0.0;
  double q = 0.707;
  bool bypass = false;
  double sampleRate;

  void updateCoefficients();

  // The last published coefficients (main thread).
  BiquadCoefficients coefficients() const;

  // Filters `frames` samples of one channel in place.
  void process(float* samples, std::uint32_t frames, int channel) noexcept;
  // Filters both channels in place in one pass: two independent recurrences
  // the processor runs side by side, each giving bit for bit what process()
  // gives for that channel.
  void processStereo(float* left, float* right, std::uint32_t frames) noexcept;
  // The filters in order over both channels (bypassed ones skipped). On the
  // baseline set, two sections at a time and bit for bit what
  // processStereo() of each in turn gives. With AVX2 and FMA the whole chain
  // runs in one pass, each section one sample behind the one before; fused
  // multiply-adds round the double sums differently, so now and then a
  // sample differs from that in its last bit (see BiquadChain.h).
  static void processStereoChain(std::span<const std::unique_ptr<BiquadFilter>> filters, float* left, float* right,
                                 std::uint32_t frames, InstructionSet set = bestInstructionSet()) noexcept;

  // `first` then `second` over both channels in one pass, `second` one
  // sample behind: four independent recurrences side by side. Bit for bit
  // what first.processStereo() then second.processStereo() give.
  static void processStereoCascade(BiquadFilter& first, BiquadFilter& second, float* left, float* right,
                                   std::uint32_t frames) noexcept;

  // For tests and diagnostics; call only while no process() runs.
  History history(int channel) const { return history_[channel]; }

 private:
  struct Published {
    BiquadCoefficients coefficients;
    bool bypass;
  };
  void publish(const Published& unit);
  bool readPublished(Published& out) const noexcept;

  // Seqlock: odd while the main thread writes.
  std::atomic<std::uint64_t> sequence_{0};
  std::atomic<double> b0_{1}, b1_{0}, b2_{0}, a1_{0}, a2_{0};
  std::atomic<bool> bypass_{false};

  Published renderCopy_{};  // render thread: the last complete unit it read
  std::array<History, channelCount> history_{};
};

}  // namespace pelorin::audio
