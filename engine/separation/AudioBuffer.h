#pragma once
// The separation engine's audio value: planar channels of 32-bit floats with
// one sample rate.
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "Error.h"

namespace veltrum {

struct AudioBuffer {
  // The sample rates a WAV file may declare.
  static constexpr std::uint32_t kMinSampleRate = 1000;
  // Samples (over all channels) converted per step when audio moves to or
  // from a file: bounds the scratch memory whatever the song's length.
  static constexpr std::size_t kFileBlockSamples = 1 << 16;
  static constexpr std::uint32_t kMaxSampleRate = 768000;

  std::vector<std::vector<float>> channels;
  std::uint32_t sample_rate = 0;

  // Length of channel 0; 0 without channels.
  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }

  // (left, right): channel 0 twice for mono, channels 0 and 1 otherwise,
  // two empty sequences without channels.
  std::pair<std::vector<float>, std::vector<float>> stereo() const;

  // Reads a WAV file: integer samples of 8, 16, 24 or 32 bits (divided by
  // 127, 32767, 8388607 or 2^31) or 32-bit floats (taken unchanged), one
  // channel per interleaved channel of the file, at the file's rate.
  // Errors: "opening WAV {path}" around the reader's message when the file or
  // its header is refused; "WAV {path} has no channels"; "unsupported bit
  // depth {bits} in {path}"; "unsupported sample rate {rate} Hz in {path}
  // (1000 to 768000 Hz)"; the reader's message alone when a sample cannot
  // be read ("Failed to read enough bytes." for a truncated file).
  static Result<AudioBuffer> load_wav(const std::filesystem::path& path);

  // Writes a 32-bit float WAV file with the extensible header: frames()
  // frames, each channel padded with 0.0 or cut to the length of channel 0.
  // Errors: "creating WAV {path}" around the system's message (or around why
  // the audio does not fit in a WAV file); a sample write error as it comes;
  // "finalizing WAV {path}" when the sizes cannot be written or flushed. A
  // failed write leaves the partial file behind.
  Result<void> write_wav(const std::filesystem::path& path) const;
};

// Linear-interpolation rate conversion without filtering. The output has
// round(target / source x n) samples (half away from zero); positions past
// the last input sample hold the last sample.
std::vector<float> resample_linear(const std::vector<float>& input, std::uint32_t source_rate,
                                   std::uint32_t target_rate);

// The length resample_linear gives `length` samples: unchanged when empty or
// at the same rate, 0 from or to a rate of 0. Throws std::length_error when
// it exceeds what a size can hold.
std::size_t resampled_length(std::size_t length, std::uint32_t source_rate, std::uint32_t target_rate);

}  // namespace veltrum
