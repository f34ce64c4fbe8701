#pragma once
// A WAV song opened for reading its samples as 32-bit floats a stretch at a
// time, so that the song never has to be held whole: integer samples of 8,
// 16, 24 or 32 bits are divided by 127, 32767, 8388607 or 2^31, float
// samples are taken unchanged, one channel per interleaved channel.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "Error.h"
#include "WavReader.h"

namespace veltrum {

class SongFile {
 public:
  // Opens the file and checks everything before the samples are read.
  // Errors: "opening WAV {path}" around the reader's message when the file
  // or its header is refused; "WAV {path} has no channels"; "unsupported
  // sample rate {rate} Hz in {path} (1000 to 768000 Hz)"; "unsupported bit
  // depth {bits} in {path}"; the reader's "Failed to read enough bytes."
  // when the file is too short for the samples its header declares.
  static Result<SongFile> open(const std::filesystem::path& path);

  std::size_t channel_count() const { return reader_.spec().channels; }
  std::uint32_t sample_rate() const { return reader_.spec().sample_rate; }
  std::size_t frames() const { return frames_; }

  // Reads frames [start, start + count) of every channel into out[c][0] to
  // out[c][count - 1], with one span of at least `count` per channel. The
  // range lies inside the song. Reading on from where the last read ended
  // does not seek.
  Result<void> read(std::size_t start, std::size_t count, std::span<const std::span<float>> out);

 private:
  SongFile(WavReader reader, std::size_t frames, float divisor)
      : reader_(std::move(reader)), frames_(frames), divisor_(divisor) {}

  template <typename Sample>
  Result<void> read_samples(std::size_t count, std::span<const std::span<float>> out);

  WavReader reader_;
  std::size_t frames_;
  float divisor_;  // integer samples; 0 for float files
  std::size_t position_ = 0;  // frame the next read starts at without seeking
  std::vector<std::int32_t> ints_;
  std::vector<float> floats_;
};

}  // namespace veltrum
