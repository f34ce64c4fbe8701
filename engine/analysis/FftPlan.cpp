#include "FftPlan.h"

#include <fftw3.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace veltrum {
namespace {

// The planner keeps global state: only one thread may create or destroy a
// plan at a time. Executing distinct plans concurrently is safe.
std::mutex& planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

fftwf_complex* as_fftw(std::complex<float>* p) { return reinterpret_cast<fftwf_complex*>(p); }

}  // namespace

FftPlan::FftPlan(std::size_t size) : size_(size) {
  if (size == 0 || size > static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
  input_ = static_cast<std::complex<float>*>(fftwf_malloc(sizeof(fftwf_complex) * size));
  output_ = static_cast<std::complex<float>*>(fftwf_malloc(sizeof(fftwf_complex) * size));
  if (input_ != nullptr && output_ != nullptr) {
    std::lock_guard lock(planner_mutex());
    // Estimating keeps planning cheap; every analysis makes its own plans.
    plan_ = fftwf_plan_dft_1d(static_cast<int>(size), as_fftw(input_), as_fftw(output_), FFTW_FORWARD,
                              FFTW_ESTIMATE);
  }
  if (plan_ == nullptr) {
    fftwf_free(input_);
    fftwf_free(output_);
    throw std::bad_alloc();
  }
}

FftPlan::~FftPlan() {
  {
    std::lock_guard lock(planner_mutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  }
  fftwf_free(input_);
  fftwf_free(output_);
}

void FftPlan::execute() { fftwf_execute(static_cast<fftwf_plan>(plan_)); }

}  // namespace veltrum
