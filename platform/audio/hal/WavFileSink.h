#pragma once
// Writes the sound to a 32-bit float WAV file. The file is created at the
// first write, with that write's rate and channel count; close() (or the
// destructor) completes its header.
#include <atomic>
#include <filesystem>
#include <mutex>

#include "OutputSink.h"

struct sf_private_tag;

namespace pelorin::sim {

class WavFileSink : public OutputSink {
 public:
  explicit WavFileSink(std::filesystem::path path);
  ~WavFileSink() override;

  void write(const float* interleaved, std::uint32_t frames, std::uint32_t channels,
             double sampleRate) noexcept override;
  void close();

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t framesWritten() const { return frames_.load(std::memory_order_relaxed); }
  // False once creating or writing the file failed; the sink then discards.
  bool ok() const { return ok_.load(std::memory_order_relaxed); }

 private:
  void fail(const char* why) noexcept;
  std::filesystem::path path_;
  std::mutex mutex_;  // close() against a last write; never contended while the device runs
  sf_private_tag* file_ = nullptr;
  std::uint32_t channels_ = 0;
  bool closed_ = false;
  std::atomic<std::uint64_t> frames_{0};
  std::atomic<bool> ok_{true};
};

}  // namespace pelorin::sim
