#pragma once
// Writes a 32-bit float WAV file with the 68-byte extensible header:
//   "RIFF" size "WAVE", a 40-byte "fmt " chunk (format 0xFFFE, channels, rate,
//   byte rate, block align, 32 bits, extension size 22, 32 valid bits,
//   speaker mask, IEEE float sub-format GUID), "data" size, then the samples
//   interleaved, little-endian. The two sizes are filled in by finalize().
//
// A file at the path appears only complete: the samples go to a new
// temporary file beside it, which finalize() renames over the path. So a
// write cut short leaves no file that reads as valid, and a symbolic link
// planted at the path is replaced, never followed. A path that names a
// device or a FIFO is written in place (there is nothing to rename over).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "Error.h"

namespace veltrum {

class WavWriter {
 public:
  static constexpr std::size_t kHeaderBytes = 68;
  // The RIFF size field (file size - 8) is 32 bits wide.
  static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

  // Whether a file of these dimensions can be described by the header: the
  // block align is 16 bits, the byte rate and the sizes 32 bits.
  static Result<void> check_fits(std::size_t channels, std::uint32_t sample_rate, std::uint64_t frames);

  // Creates the temporary file and writes the header with zero sizes.
  static Result<WavWriter> create(const std::filesystem::path& path, std::uint16_t channels,
                                  std::uint32_t sample_rate);
  // The same with the temporary file in `folder` rather than beside the
  // path, for a path whose folder does not exist yet; finalize() moves it
  // there (`folder` must be on the same file system).
  static Result<WavWriter> create_in(const std::filesystem::path& folder, const std::filesystem::path& path,
                                     std::uint16_t channels, std::uint32_t sample_rate);

  // Appends interleaved samples. Refuses to grow past kMaxDataBytes.
  Result<void> write(std::span<const float> samples);

  // Writes the two sizes, flushes and closes the file, then puts it at the
  // path: renamed over it, or copied into it when the path names a device or
  // a FIFO.
  Result<void> finalize();

 private:
  using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
  WavWriter(File file, std::filesystem::path path, std::filesystem::path temporary)
      : file_(std::move(file)), path_(std::move(path)), temporary_(std::move(temporary)) {}
  // Takes the opened output and writes the header.
  static Result<WavWriter> start(const std::filesystem::path& path, std::pair<int, std::filesystem::path> output,
                                 std::uint16_t channels, std::uint32_t sample_rate);

 public:
  WavWriter(WavWriter&&) noexcept = default;
  WavWriter& operator=(WavWriter&&) = delete;
  // An unfinished temporary file is removed.
  ~WavWriter();

 private:
  File file_;
  std::filesystem::path path_;
  std::filesystem::path temporary_;  // empty when writing in place
  bool placed_at_finish_ = false;    // the path was not looked at yet
  std::uint64_t data_bytes_ = 0;
  std::vector<unsigned char> bytes_;
};

}  // namespace veltrum
