#pragma once
// Hand-made WAV files for the reader and writer tests.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veltrum::testing {

using Bytes = std::vector<unsigned char>;

struct WavLayout {
  std::uint16_t format = 1;  // 1 PCM, 3 IEEE float, 0xFFFE extensible
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 44100;
  std::uint16_t bits = 16;        // bits per sample (the container for extensible)
  std::uint16_t valid_bits = 0;   // extensible only; 0 means `bits`
  std::uint16_t sub_format = 1;   // extensible only: 1 PCM, 3 float
  std::optional<std::uint16_t> block_align;          // default channels x bytes per sample
  std::optional<std::uint32_t> declared_data_bytes;  // default: the data's size
  bool list_chunk_first = false;  // an odd-sized LIST chunk before "fmt "
};

// RIFF/WAVE file bytes: header of `layout`, then a data chunk holding `data`.
Bytes wav_file(const WavLayout& layout, const Bytes& data);

// Little-endian sample bytes.
Bytes le16(std::initializer_list<std::int16_t> samples);
Bytes le24(std::initializer_list<std::int32_t> samples);
Bytes le32(std::initializer_list<std::int32_t> samples);
Bytes le_float(std::span<const float> samples);

void write_bytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_bytes(const std::filesystem::path& path);

}  // namespace veltrum::testing
