#include "FragmentTrim.h"

#include <array>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace pelorin::media {

namespace {

struct Box {
  std::string_view type;
  std::uint64_t size = 0;  // header included
};

std::uint64_t bigEndian(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// The box that starts at `at`, when its header lies inside the file and
// its size is one a box can have; a size of 0 ("to the end of the file")
// is what a writer leaves for a box it never finished.
std::optional<Box> readBox(std::ifstream& in, std::uint64_t at, std::uint64_t length,
                           std::array<char, 4>& type) {
  unsigned char header[16];
  if (length - at < 8) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(at));
  if (!in.read(reinterpret_cast<char*>(header), 8)) return std::nullopt;
  std::memcpy(type.data(), header + 4, 4);
  std::uint64_t size = bigEndian(header, 4);
  std::uint64_t headerSize = 8;
  if (size == 1) {
    if (length - at < 16 || !in.read(reinterpret_cast<char*>(header + 8), 8)) return std::nullopt;
    size = bigEndian(header + 8, 8);
    headerSize = 16;
  }
  if (size < headerSize) return std::nullopt;
  return Box{std::string_view(type.data(), 4), size};
}

}  // namespace

std::optional<std::uint64_t> wholeFragmentsLength(const std::filesystem::path& file) {
  std::error_code error;
  const std::uint64_t length = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::uint64_t at = 0;
  std::uint64_t whole = 0;       // the end of the last whole part
  bool movieHeader = false;      // 'moov' seen whole
  bool fragmentOpen = false;     // a 'moof' waits for its 'mdat'
  std::array<char, 4> type{};
  while (at < length) {
    const std::optional<Box> box = readBox(in, at, length, type);
    if (!box || box->size > length - at) break;  // cut off here
    at += box->size;
    if (box->type == "moov") movieHeader = true;
    if (box->type == "moof") {
      fragmentOpen = true;
      continue;
    }
    if (fragmentOpen && box->type != "mdat") break;  // an index without its media
    fragmentOpen = false;
    whole = at;
  }
  if (!movieHeader) return std::nullopt;
  return whole;
}

bool trimToWholeFragments(const std::filesystem::path& file) {
  const std::optional<std::uint64_t> whole = wholeFragmentsLength(file);
  if (!whole) return false;
  std::error_code error;
  if (std::filesystem::file_size(file, error) == *whole && !error) return true;
  std::filesystem::resize_file(file, *whole, error);
  return !error;
}

}  // namespace pelorin::media
