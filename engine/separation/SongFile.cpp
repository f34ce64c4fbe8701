#include "SongFile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include "AudioBuffer.h"

namespace veltrum {
namespace {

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

}  // namespace

Result<SongFile> SongFile::open(const std::filesystem::path& path) {
  auto reader = WavReader::open(path);
  if (!reader) return std::unexpected(std::move(reader).error().context("opening WAV " + path.string()));
  const WavSpec spec = reader->spec();
  if (spec.channels == 0) return std::unexpected(Error("WAV " + path.string() + " has no channels"));
  // Every stage converts to its own rate in proportion to the file's, so a
  // tiny declared rate would multiply the memory needed (and 0 has no ratio).
  if (spec.sample_rate < AudioBuffer::kMinSampleRate || spec.sample_rate > AudioBuffer::kMaxSampleRate) {
    return std::unexpected(Error("unsupported sample rate " + std::to_string(spec.sample_rate) + " Hz in " +
                                 path.string() + " (" + std::to_string(AudioBuffer::kMinSampleRate) + " to " +
                                 std::to_string(AudioBuffer::kMaxSampleRate) + " Hz)"));
  }
  float divisor = 0.0f;
  if (spec.sample_format == WavSampleFormat::Int) {
    divisor = integer_divisor(spec.bits_per_sample);
    if (divisor == 0.0f) {
      return std::unexpected(Error("unsupported bit depth " + std::to_string(spec.bits_per_sample) + " in " +
                                   path.string()));
    }
  }
  // Found out now rather than after a long separation: the file ends before
  // the samples its header declares.
  if (reader->samples_in_file() < reader->sample_count()) return std::unexpected(Error(WavReader::kShortFile));
  const auto frames = static_cast<std::size_t>(reader->sample_count() / spec.channels);
  return SongFile(std::move(*reader), frames, divisor);
}

template <typename Sample>
Result<void> SongFile::read_samples(std::size_t count, std::span<const std::span<float>> out) {
  const std::size_t channels = channel_count();
  const std::size_t per_block = std::max<std::size_t>(1, AudioBuffer::kFileBlockSamples / channels);
  std::vector<Sample>& block = [this]() -> std::vector<Sample>& {
    if constexpr (std::is_same_v<Sample, float>) return floats_;
    else return ints_;
  }();
  for (std::size_t done = 0; done < count;) {
    const std::size_t frames = std::min(per_block, count - done);
    block.resize(frames * channels);
    Result<std::size_t> got;
    if constexpr (std::is_same_v<Sample, float>) {
      got = reader_.read_float(block);
    } else {
      got = reader_.read_int(block);
    }
    if (!got) return std::unexpected(std::move(got).error());
    if (*got != block.size()) return std::unexpected(Error(WavReader::kShortFile));
    for (std::size_t c = 0; c < channels; ++c) {
      float* to = out[c].data() + done;
      for (std::size_t f = 0; f < frames; ++f) {
        if constexpr (std::is_same_v<Sample, float>) {
          to[f] = block[f * channels + c];
        } else {
          to[f] = static_cast<float>(block[f * channels + c]) / divisor_;
        }
      }
    }
    done += frames;
  }
  return {};
}

Result<void> SongFile::read(std::size_t start, std::size_t count, std::span<const std::span<float>> out) {
  if (start != position_) {
    position_ = SIZE_MAX;  // unknown until the seek has worked
    if (auto ok = reader_.seek(std::uint64_t{start} * channel_count()); !ok) return ok;
    position_ = start;
  }
  auto ok = divisor_ == 0.0f ? read_samples<float>(count, out) : read_samples<std::int32_t>(count, out);
  position_ = ok ? start + count : SIZE_MAX;
  return ok;
}

}  // namespace veltrum
