#pragma once
// Reads the samples of a RIFF/WAVE file: plain PCM (1 to 32 bits), IEEE float
// (32 bits) and the extensible header with a PCM or float sub-format. The
// header is checked when the file is opened; the samples are read in blocks,
// interleaved, in file order.
//
// Everything in the file is outside input: declared lengths are only trusted
// as far as the file actually reaches, so a lying header ends in an error
// value, never in a large allocation.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "Error.h"

namespace veltrum {

enum class WavSampleFormat { Int, Float };

struct WavSpec {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  // Significant bits of a sample: the valid bits of an extensible header,
  // otherwise the bits per sample.
  std::uint16_t bits_per_sample = 0;
  std::uint16_t bytes_per_sample = 0;  // container size in the file
  WavSampleFormat sample_format = WavSampleFormat::Int;
};

class WavReader {
 public:
  // The reader's own messages.
  static constexpr const char* kShortFile = "Failed to read enough bytes.";
  static constexpr const char* kUnsupported = "The wave format of the file is not supported.";
  static constexpr const char* kIllFormed = "Ill-formed WAVE file: ";
  static constexpr const char* kNotRegular = "not a regular file";

  // Opens the file and checks its header up to the start of the samples.
  // Anything but a regular file (a FIFO, a device, a folder) is refused
  // without waiting on it.
  static Result<WavReader> open(const std::filesystem::path& path);

  const WavSpec& spec() const { return spec_; }

  // Samples (over all channels) that the data chunk declares.
  std::uint64_t sample_count() const { return sample_count_; }
  // Of those, how many the file is long enough to hold: a safe size to
  // reserve memory for.
  std::uint64_t samples_in_file() const { return samples_in_file_; }

  // Reads up to out.size() integer samples, sign-extended and scaled to
  // `bits_per_sample` (8-bit data, unsigned in the file, comes out as
  // -128..127). Returns how many were read: fewer only at the end of the data
  // chunk, 0 after it. The file ending early gives kShortFile; a float file
  // gives kUnsupported.
  Result<std::size_t> read_int(std::span<std::int32_t> out);
  // The same for 32-bit float files (kUnsupported for integer files).
  Result<std::size_t> read_float(std::span<float> out);

  // Moves to sample `sample` of the data chunk (counted over all channels,
  // at most sample_count()); the next read starts there.
  Result<void> seek(std::uint64_t sample);

 private:
  using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
  explicit WavReader(File file) : file_(std::move(file)) {}

  Result<void> read_header();
  Result<void> read_fmt(std::uint32_t length);
  Result<void> check_data(std::uint32_t length);
  // Reads the bytes of up to `wanted` samples into bytes_; returns the count.
  Result<std::size_t> read_raw(std::size_t wanted);

  File file_;
  WavSpec spec_;
  bool have_fmt_ = false;
  std::uint64_t sample_count_ = 0;
  std::uint64_t samples_in_file_ = 0;
  std::uint64_t samples_left_ = 0;
  std::int64_t data_start_ = 0;  // file offset of the first sample
  std::vector<unsigned char> bytes_;
};

}  // namespace veltrum
