#include "SongFile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// out[i] = in[i] / divisor, four at a time where the processor has SSE2:
// the conversion and the division round exactly as they do one at a time.
void divide(std::span<const std::int32_t> in, float divisor, float* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 by = _mm_set1_ps(divisor);
  for (; i + 4 <= in.size(); i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i));
    _mm_storeu_ps(out + i, _mm_div_ps(_mm_cvtepi32_ps(v), by));
  }
#endif
  for (; i < in.size(); ++i) out[i] = static_cast<float>(in[i]) / divisor;
}

// Frame f's sample of channel c (interleaved in `in`) to out[c][at + f]; a
// stereo pair four frames at a time where the processor has SSE2.
void deinterleave(const float* in, std::size_t frames, std::size_t channels, std::span<const std::span<float>> out,
                  std::size_t at) {
  std::size_t f = 0;
#if defined(__SSE2__)
  if (channels == 2) {
    float* left = out[0].data() + at;
    float* right = out[1].data() + at;
    for (; f + 4 <= frames; f += 4) {
      const __m128 first = _mm_loadu_ps(in + 2 * f), second = _mm_loadu_ps(in + 2 * f + 4);
      _mm_storeu_ps(left + f, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(right + f, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    }
  }
#endif
  for (std::size_t c = 0; c < channels; ++c) {
    float* to = out[c].data() + at;
    for (std::size_t g = f; g < frames; ++g) to[g] = in[g * channels + c];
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
    if constexpr (!std::is_same_v<Sample, float>) {
      floats_.resize(block.size());
      divide(block, divisor_, floats_.data());
    }
    deinterleave(floats_.data(), frames, channels, out, done);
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
