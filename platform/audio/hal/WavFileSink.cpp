#include "WavFileSink.h"

#include <sndfile.h>
#include <sys/stat.h>

#include "log/Logger.h"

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
    // Only a regular file (or none yet): a FIFO would block the device and a
    // device file such as /dev/full would take nothing.
    struct stat existing{};
    if (::stat(path_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
      fail("is not a regular file");
      return;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
    if (!file_) {
      fail(sf_strerror(nullptr));
      return;
    }
    channels_ = channels;
  }
  if (channels != channels_) return;  // a file keeps the layout it was created with
  const sf_count_t done = sf_writef_float(file_, interleaved, frames);
  if (done != static_cast<sf_count_t>(frames)) fail(sf_strerror(file_));
  frames_.fetch_add(static_cast<std::uint64_t>(std::max<sf_count_t>(done, 0)), std::memory_order_relaxed);
}

// Said once: the sink records nothing from here on.
void WavFileSink::fail(const char* why) noexcept {
  ok_.store(false, std::memory_order_relaxed);
  try {
    log::Logger("WavFileSink").error("Cannot record to %s: %s", path_.c_str(), why);
  } catch (...) {  // a log line is not worth stopping the device for
  }
}

void WavFileSink::close() {
  std::lock_guard lock(mutex_);
  if (file_) sf_close(file_);
  file_ = nullptr;
  closed_ = true;  // nothing is written after close
}

}  // namespace pelorin::sim
