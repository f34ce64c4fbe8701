/*
 * Moves planar audio between memory and WAV files and converts its sample rate. Both file
 * directions work block by block: load_wav grows the channels and has SongFile fill the new part,
 * while write_wav interleaves one block at a time for WavWriter. File failures come back as a
 * Result, whereas an output length too large for a size throws.
 */
#include "AudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "LargeBuffer.h"
#include "SongFile.h"
#include "WavWriter.h"

namespace veltrum {

// Both sides are copies; channels beyond the second are left out.
std::pair<std::vector<float>, std::vector<float>> AudioBuffer::stereo() const {
  if (channels.empty()) return {};
  if (channels.size() == 1) return {channels[0], channels[0]};
  return {channels[0], channels[1]};
}

Result<AudioBuffer> AudioBuffer::load_wav(const std::filesystem::path& path) {
  auto song = SongFile::open(path);
  if (!song) return std::unexpected(std::move(song).error());
  AudioBuffer buffer;
  buffer.sample_rate = song->sample_rate();
  const std::size_t count = song->channel_count(), frames = song->frames();
  buffer.channels.resize(count);
  // Capacity only: the pages are touched as the samples arrive.
  for (auto& channel : buffer.channels) reserve_large(channel, frames);
  // Counted in frames: 65536 samples over two channels make blocks of 32768 frames. The lower
  // bound of 1 makes sure the loop moves forward.
  const std::size_t per_block = std::max<std::size_t>(1, AudioBuffer::kFileBlockSamples / count);
  std::vector<std::span<float>> parts(count);
  for (std::size_t start = 0; start < frames; start += per_block) {
    const std::size_t n = std::min(per_block, frames - start);
    for (std::size_t c = 0; c < count; ++c) {
      buffer.channels[c].resize(start + n);
      // Taken after the channel has grown, since growing may move its samples and the span must
      // cover the new ones.
      parts[c] = std::span<float>(buffer.channels[c].data() + start, n);
    }
    if (auto read = song->read(start, n, parts); !read) return std::unexpected(std::move(read).error());
  }
  return buffer;
}

Result<void> AudioBuffer::write_wav(const std::filesystem::path& path) const {
  const std::size_t count = channels.size();
  const std::size_t total = frames();
  // Checked before the file is created, so audio that does not fit leaves no partial file.
  if (auto fits = WavWriter::check_fits(count, sample_rate, total); !fits) {
    return std::unexpected(std::move(fits).error().context("creating WAV " + path.string()));
  }
  auto writer = WavWriter::create(path, static_cast<std::uint16_t>(count), sample_rate);
  if (!writer) return std::unexpected(std::move(writer).error().context("creating WAV " + path.string()));

  // The inner maximum avoids dividing by zero without channels; total is then 0 and no block is
  // written.
  const std::size_t frames_per_block = std::max<std::size_t>(1, AudioBuffer::kFileBlockSamples / std::max<std::size_t>(count, 1));
  std::vector<float> block;
  for (std::size_t start = 0; start < total; start += frames_per_block) {
    const std::size_t end = std::min(total, start + frames_per_block);
    block.assign((end - start) * count, 0.0f);
    for (std::size_t c = 0; c < count; ++c) {
      const std::vector<float>& channel = channels[c];
      // Clamps the channel's end to this block. For frames 32768 to 65536 and a channel of 40000
      // samples, 7232 are copied and the other 25536 frames keep the 0.0 from assign; a channel
      // that ends before start copies none.
      const std::size_t have = std::min(end, std::max(start, channel.size()));
      for (std::size_t i = start; i < have; ++i) block[(i - start) * count + c] = channel[i];
    }
    if (auto ok = writer->write(block); !ok) return ok;
  }
  if (auto ok = writer->finalize(); !ok) {
    return std::unexpected(std::move(ok).error().context("finalizing WAV " + path.string()));
  }
  return {};
}

std::size_t resampled_length(std::size_t length, std::uint32_t source_rate, std::uint32_t target_rate) {
  if (length == 0 || source_rate == target_rate) return length;
  if (source_rate == 0 || target_rate == 0) return 0;  // no meaningful ratio
  // 44100 samples going from 44100 to 48000 Hz become 48000; 3 samples at half the rate give 1.5
  // and so 2.
  const double m = std::round(static_cast<double>(target_rate) / source_rate * static_cast<double>(length));
  // Converting a double beyond size_t's range would be undefined; such a
  // length could never be allocated anyway.
  if (!(m < static_cast<double>(std::numeric_limits<std::size_t>::max()))) {
    throw std::length_error("resample_linear: output length out of range");
  }
  return static_cast<std::size_t>(m);
}

std::vector<float> resample_linear(const std::vector<float>& input, std::uint32_t source_rate,
                                   std::uint32_t target_rate) {
  const std::size_t n = input.size();
  if (n == 0 || source_rate == target_rate) return input;
  if (source_rate == 0 || target_rate == 0) return {};
  std::vector<float> output;
  const std::size_t m = resampled_length(n, source_rate, target_rate);
  reserve_large(output, m);
  output.resize(m);
  const double step = static_cast<double>(source_rate) / target_rate;
  for (std::size_t i = 0; i < output.size(); ++i) {
    // Multiplied afresh for each sample rather than summed, so rounding errors do not build up.
    const double p = step * static_cast<double>(i);
    const double j = std::floor(p);
    // Doubling the rate of the samples 0 and 1 gives positions 0, 0.5, 1 and 1.5 and the output 0,
    // 0.5, 1 and 1: at 1.5 both indexes are clamped to the last sample, so u has no effect.
    const std::size_t a = std::min(static_cast<std::size_t>(j), n - 1);
    const std::size_t b = std::min(static_cast<std::size_t>(j) + 1, n - 1);
    const float u = static_cast<float>(p - j);
    output[i] = input[a] + (input[b] - input[a]) * u;
  }
  return output;
}

}  // namespace veltrum
