#pragma once
// resample_linear a stretch at a time: fed one channel's samples in order, in
// pieces of any size, it gives the samples resample_linear gives for the
// whole channel, bit for bit, as soon as the input they need has come.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace veltrum {

class LinearResampler {
 public:
  // `input_length` samples will come in all.
  LinearResampler(std::size_t input_length, std::uint32_t source_rate, std::uint32_t target_rate);

  std::size_t output_length() const { return output_length_; }

  // Takes the next input samples and appends to `out` every output sample
  // they complete. After the last input sample, all output_length() samples
  // have been given.
  void push(std::span<const float> input, std::vector<float>& out);

 private:
  std::size_t input_length_;
  std::size_t output_length_;
  bool unchanged_;
  double step_;
  std::size_t next_ = 0;      // index of the next output sample
  std::size_t received_ = 0;  // input samples taken so far
  float previous_ = 0.0f;     // the last of them
};

}  // namespace veltrum
