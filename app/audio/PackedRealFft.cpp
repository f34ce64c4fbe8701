/*
 * Turns a block of real samples into doubled, packed spectrum values with an FFTW plan made once
 * per object. The plan is tied to the object's own in_ and out_ arrays, so two threads must not
 * call forward() on the same object at once.
 */
#include "PackedRealFft.h"

#include <fftw3.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pelorin::audio {
namespace {

// FFTW's planner is not thread-safe; only execution is.
std::mutex& plannerMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

PackedRealFft::PackedRealFft(std::size_t n) : n_(n) {
  if (n < 2 || !std::has_single_bit(n)) {
    std::fprintf(stderr, "PackedRealFft: size %zu is not a power of two of at least 2\n", n);
    std::abort();
  }
  std::lock_guard guard(plannerMutex());
  in_ = fftwf_alloc_real(n);
  out_ = fftwf_alloc_complex(n / 2 + 1);
  plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in_, out_, FFTW_ESTIMATE);
  if (!in_ || !out_ || !plan_) {
    std::fprintf(stderr, "PackedRealFft: no FFT set-up for size %zu\n", n);
    std::abort();
  }
}

PackedRealFft::~PackedRealFft() {
  std::lock_guard guard(plannerMutex());
  fftwf_destroy_plan(plan_);
  fftwf_free(out_);
  fftwf_free(in_);
}

void PackedRealFft::forward(const float* v, float* re, float* im) noexcept {
  std::memcpy(in_, v, n_ * sizeof(float));
  fftwf_execute(plan_);
  const std::size_t half = n_ / 2;
  re[0] = 2.0f * out_[0][0];
  // For real input, bins 0 and n/2 have no imaginary part, which leaves im[0] free for bin n/2:
  // with n = 8, out_ has 5 bins, yet 4 slots suffice.
  im[0] = 2.0f * out_[half][0];
  for (std::size_t k = 1; k < half; ++k) {
    re[k] = 2.0f * out_[k][0];
    im[k] = 2.0f * out_[k][1];
  }
}

}  // namespace pelorin::audio
