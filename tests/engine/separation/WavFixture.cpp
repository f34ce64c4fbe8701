/*
 * Builds WAV files byte by byte, so that tests can produce headers an ordinary writer would not.
 * The sample helpers turn numbers into little-endian bytes, wav_file wraps such bytes in chunks,
 * and the file helpers move the result to and from disk.
 */
#include "WavFixture.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veltrum::testing {
namespace {

// Appends the low `bytes` bytes of value, lowest first: 0x0102 written as 2 bytes gives 02 01.
void put(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
void tag(Bytes& out, const char* text) { out.insert(out.end(), text, text + 4); }

}  // namespace

Bytes wav_file(const WavLayout& l, const Bytes& data) {
  const bool extensible = l.format == 0xFFFE;
  const std::uint16_t sample_bytes = static_cast<std::uint16_t>((l.bits + 7) / 8);
  // Rounds bits up to whole bytes, so 24-bit stereo gives 2 x 3 = 6 unless the layout overrides
  // it.
  const std::uint16_t align = l.block_align.value_or(static_cast<std::uint16_t>(l.channels * sample_bytes));
  Bytes body{'W', 'A', 'V', 'E'};
  if (l.list_chunk_first) {
    tag(body, "LIST");
    // The length 5 counts "INFO" and the 'x' but not the pad byte, as RIFF requires.
    put(body, 5, 4);
    tag(body, "INFO");
    body.push_back('x');
    body.push_back(0);  // pad byte of the odd-sized chunk
  }
  tag(body, "fmt ");
  put(body, extensible ? 40 : 16, 4);
  put(body, l.format, 2);
  put(body, l.channels, 2);
  put(body, l.sample_rate, 4);
  put(body, std::uint64_t{l.sample_rate} * align, 4);
  put(body, align, 2);
  put(body, l.bits, 2);
  if (extensible) {
    // Extension size: 2 valid bits + 4 mask + 2 sub-format + 14 fixed bytes = 22; with 16 + 2
    // before it, the chunk is 40.
    put(body, 22, 2);
    put(body, l.valid_bits != 0 ? l.valid_bits : l.bits, 2);
    put(body, 3, 4);  // speaker mask
    put(body, l.sub_format, 2);
    for (unsigned char b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
      body.push_back(b);
    }
  }
  tag(body, "data");
  put(body, l.declared_data_bytes.value_or(static_cast<std::uint32_t>(data.size())), 4);
  body.insert(body.end(), data.begin(), data.end());

  Bytes file{'R', 'I', 'F', 'F'};
  // Counts what follows this field, and comes from the real bytes even when declared_data_bytes
  // differs.
  put(file, body.size(), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

Bytes le16(std::initializer_list<std::int16_t> samples) {
  Bytes out;
  for (auto s : samples) put(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

Bytes le24(std::initializer_list<std::int32_t> samples) {
  Bytes out;
  for (auto s : samples) put(out, static_cast<std::uint32_t>(s) & 0xFFFFFF, 3);
  return out;
}

Bytes le32(std::initializer_list<std::int32_t> samples) {
  Bytes out;
  for (auto s : samples) put(out, static_cast<std::uint32_t>(s), 4);
  return out;
}

Bytes le_float(std::span<const float> samples) {
  Bytes out;
  for (float s : samples) put(out, std::bit_cast<std::uint32_t>(s), 4);
  return out;
}

void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace veltrum::testing
