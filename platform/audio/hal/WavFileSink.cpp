#include "WavFileSink.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace pelorin::sim {

WavFileSink::WavFileSink(std::filesystem::path path) : path_(std::move(path)) {}

WavFileSink::~WavFileSink() { close(); }

void WavFileSink::write(const float* interleaved, std::uint32_t frames, std::uint32_t channels,
                        double sampleRate) noexcept {
  // This is the simulated hardware's side of the device, not the program's
  // render callback: file I/O here stands in for the converter and the DAC.
  std::lock_guard lock(mutex_);
  if (closed_ || !ok_.load(std::memory_order_relaxed) || channels == 0) return;
  if (!file_) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
    if (!file_) {
      ok_.store(false, std::memory_order_relaxed);
      return;
    }
    channels_ = channels;
  }
  if (channels != channels_) return;  // a file keeps the layout it was created with
  const sf_count_t done = sf_writef_float(file_, interleaved, frames);
  if (done != static_cast<sf_count_t>(frames)) ok_.store(false, std::memory_order_relaxed);
  frames_.fetch_add(static_cast<std::uint64_t>(std::max<sf_count_t>(done, 0)), std::memory_order_relaxed);
}

void WavFileSink::close() {
  std::lock_guard lock(mutex_);
  if (file_) sf_close(file_);
  file_ = nullptr;
  closed_ = true;  // nothing is written after close
}

}  // namespace pelorin::sim
