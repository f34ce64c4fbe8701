#include "AudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "WavReader.h"
#include "WavWriter.h"

namespace veltrum {
namespace {

constexpr std::size_t kBlockSamples = 1 << 16;

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// Divisor that maps a sample of `bits` bits to about -1..1; 0 when the depth
// is not one the engine reads.
float integer_divisor(unsigned bits) {
  switch (bits) {
    case 8: return 127.0f;
    case 16: return 32767.0f;
    case 24: return 8388607.0f;
    case 32: return 2147483648.0f;
    default: return 0.0f;
  }
}

// Reads every sample of the data chunk with `read` (the reader's read_int or
// read_float) and deals them out to the channels in turn.
template <typename Sample, typename Read, typename Convert>
Result<void> deinterleave(WavReader& reader, std::vector<std::vector<float>>& channels, Read read,
                          Convert convert) {
  std::vector<Sample> block(kBlockSamples);
  const std::size_t count = channels.size();
  std::size_t next = 0;
  for (;;) {
    auto got = (reader.*read)(block);
    if (!got) return std::unexpected(std::move(got).error());
    if (*got == 0) return {};
    for (std::size_t i = 0; i < *got; ++i) {
      channels[next].push_back(convert(block[i]));
      if (++next == count) next = 0;
    }
  }
}

}  // namespace

std::pair<std::vector<float>, std::vector<float>> AudioBuffer::stereo() const {
  if (channels.empty()) return {};
  if (channels.size() == 1) return {channels[0], channels[0]};
  return {channels[0], channels[1]};
}

Result<AudioBuffer> AudioBuffer::load_wav(const std::filesystem::path& path) {
  auto reader = WavReader::open(path);
  if (!reader) return std::unexpected(std::move(reader).error().context("opening WAV " + path_text(path)));
  const WavSpec spec = reader->spec();
  if (spec.channels == 0) return std::unexpected(Error("WAV " + path_text(path) + " has no channels"));
  // Every stage converts to its own rate in proportion to the file's, so a
  // tiny declared rate would multiply the memory needed (and 0 has no ratio).
  if (spec.sample_rate < kMinSampleRate || spec.sample_rate > kMaxSampleRate) {
    return std::unexpected(Error("unsupported sample rate " + std::to_string(spec.sample_rate) + " Hz in " +
                                 path_text(path) + " (" + std::to_string(kMinSampleRate) + " to " +
                                 std::to_string(kMaxSampleRate) + " Hz)"));
  }

  AudioBuffer buffer;
  buffer.sample_rate = spec.sample_rate;
  buffer.channels.resize(spec.channels);
  // Bounded by what the file can hold, not by what its header claims.
  const std::uint64_t frames_in_file = reader->samples_in_file() / spec.channels;
  for (auto& channel : buffer.channels) channel.reserve(static_cast<std::size_t>(frames_in_file));

  Result<void> read;
  if (spec.sample_format == WavSampleFormat::Float) {
    read = deinterleave<float>(*reader, buffer.channels, &WavReader::read_float, [](float v) { return v; });
  } else {
    const float divisor = integer_divisor(spec.bits_per_sample);
    if (divisor == 0.0f) {
      return std::unexpected(Error("unsupported bit depth " + std::to_string(spec.bits_per_sample) + " in " +
                                   path_text(path)));
    }
    read = deinterleave<std::int32_t>(*reader, buffer.channels, &WavReader::read_int,
                                      [divisor](std::int32_t v) { return static_cast<float>(v) / divisor; });
  }
  if (!read) return std::unexpected(std::move(read).error());
  return buffer;
}

Result<void> AudioBuffer::write_wav(const std::filesystem::path& path) const {
  const std::size_t count = channels.size();
  const std::size_t total = frames();
  if (auto fits = WavWriter::check_fits(count, sample_rate, total); !fits) {
    return std::unexpected(std::move(fits).error().context("creating WAV " + path_text(path)));
  }
  auto writer = WavWriter::create(path, static_cast<std::uint16_t>(count), sample_rate);
  if (!writer) return std::unexpected(std::move(writer).error().context("creating WAV " + path_text(path)));

  const std::size_t frames_per_block = std::max<std::size_t>(1, kBlockSamples / std::max<std::size_t>(count, 1));
  std::vector<float> block;
  for (std::size_t start = 0; start < total; start += frames_per_block) {
    const std::size_t end = std::min(total, start + frames_per_block);
    block.clear();
    for (std::size_t i = start; i < end; ++i) {
      for (const auto& channel : channels) block.push_back(i < channel.size() ? channel[i] : 0.0f);
    }
    if (auto ok = writer->write(block); !ok) return ok;
  }
  if (auto ok = writer->finalize(); !ok) {
    return std::unexpected(std::move(ok).error().context("finalizing WAV " + path_text(path)));
  }
  return {};
}

std::vector<float> resample_linear(const std::vector<float>& input, std::uint32_t source_rate,
                                   std::uint32_t target_rate) {
  const std::size_t n = input.size();
  if (n == 0 || source_rate == target_rate) return input;
  if (source_rate == 0 || target_rate == 0) return {};  // no meaningful ratio
  const double m = std::round(static_cast<double>(target_rate) / source_rate * static_cast<double>(n));
  // Converting a double beyond size_t's range would be undefined; such a
  // length could never be allocated anyway.
  if (!(m < static_cast<double>(std::numeric_limits<std::size_t>::max()))) {
    throw std::length_error("resample_linear: output length out of range");
  }
  std::vector<float> output(static_cast<std::size_t>(m));
  const double step = static_cast<double>(source_rate) / target_rate;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const double p = step * static_cast<double>(i);
    const double j = std::floor(p);
    const std::size_t a = std::min(static_cast<std::size_t>(j), n - 1);
    const std::size_t b = std::min(static_cast<std::size_t>(j) + 1, n - 1);
    const float u = static_cast<float>(p - j);
    output[i] = input[a] + (input[b] - input[a]) * u;
  }
  return output;
}

}  // namespace veltrum
