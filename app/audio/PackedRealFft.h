#pragma once
// A forward real FFT with results in the packed split-complex layout the
// spectrum analyser is defined on: for a block v of n samples and its
// discrete Fourier transform X (X_k = sum v[j] e^(-2 pi i jk/n)),
//   re[0] = 2 X_0, im[0] = 2 X_(n/2)  (both real), and
//   re[k] + i im[k] = 2 X_k           for k = 1 ... n/2 - 1.
// FFTW (single precision) does the work; executing a plan allocates nothing,
// so forward() is real-time safe.
#include <cstddef>

typedef struct fftwf_plan_s* fftwf_plan;

namespace pelorin::audio {

class PackedRealFft {
 public:
  // n must be a power of two, at least 2; anything else is a programming
  // error that stops the program.
  explicit PackedRealFft(std::size_t n);
  ~PackedRealFft();
  PackedRealFft(const PackedRealFft&) = delete;
  PackedRealFft& operator=(const PackedRealFft&) = delete;

  std::size_t size() const { return n_; }
  // v: n samples; re, im: n/2 values each.
  void forward(const float* v, float* re, float* im) noexcept;

 private:
  std::size_t n_;
  float* in_ = nullptr;
  float (*out_)[2] = nullptr;
  fftwf_plan plan_ = nullptr;
};

}  // namespace pelorin::audio
