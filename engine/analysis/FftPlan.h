#pragma once
// A planned forward complex FFT of one size, single precision, without
// normalisation. Each plan owns its buffers, so plans used on different
// threads never share memory; creating and destroying plans is serialised
// because the FFT library's planner is not thread-safe.
#include <complex>
#include <cstddef>
#include <span>

namespace veltrum {

class FftPlan {
 public:
  // Throws std::bad_alloc when the buffers or the plan cannot be made.
  explicit FftPlan(std::size_t size);
  ~FftPlan();
  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;

  std::size_t size() const { return size_; }
  // Fill input(), call execute(), read output().
  std::span<std::complex<float>> input() { return {input_, size_}; }
  std::span<const std::complex<float>> output() const { return {output_, size_}; }
  void execute();

 private:
  std::size_t size_;
  std::complex<float>* input_ = nullptr;
  std::complex<float>* output_ = nullptr;
  void* plan_ = nullptr;  // the library's plan; kept opaque so its header stays private
};

}  // namespace veltrum
