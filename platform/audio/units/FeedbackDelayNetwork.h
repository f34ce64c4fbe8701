#pragma once
// The reverb's tail: eight delay lines fed back through an orthogonal
// (Hadamard) matrix. Each line ends in a one-pole absorption filter whose
// gain at 0 Hz and at the Nyquist frequency makes the tail fall by 60 dB in
// the two decay times, so low and high frequencies die away independently.
// Line lengths are spread geometrically between the minimum and maximum delay.
#include <array>
#include <cstdint>
#include <vector>

namespace pelorin::units {

class FeedbackDelayNetwork {
 public:
  static constexpr int kLines = 8;
  static constexpr double kLongestDelaySeconds = 1.0;

  // Allocates the delay lines for `sampleRate`; clears the tail.
  void prepare(double sampleRate);
  void reset();

  // Real-time safe: recomputes lengths and filters without allocating. Values
  // are clamped to what the lines can hold and to decays above 1 ms.
  void setShape(double minDelay, double maxDelay, double decayAt0Hz, double decayAtNyquist) noexcept;

  // Adds n input frames and writes n frames of the wet (reverberant) signal.
  void process(const float* inLeft, const float* inRight, float* wetLeft, float* wetRight,
               std::uint32_t n) noexcept;

  const std::array<std::uint32_t, kLines>& lengths() const { return lengths_; }

 private:
  double sampleRate_ = 48000;
  std::uint32_t mask_ = 0;
  std::uint32_t writePos_ = 0;
  std::vector<float> lines_;  // kLines x (mask_ + 1)
  std::array<std::uint32_t, kLines> lengths_{};
  std::array<float, kLines> b0_{};   // absorption filter: y = b0 x + a y[-1]
  std::array<float, kLines> a_{};
  std::array<float, kLines> state_{};
};

}  // namespace pelorin::units
