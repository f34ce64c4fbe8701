#pragma once
// The engine's tiny gain model placed where the program keeps the six-stem
// model, padded past the 50,000,000 bytes that make a downloaded model count
// as complete: the padding is one unknown field (number 1000,
// length-delimited), which model readers skip.
#include <fstream>
#include <iterator>
#include <string>

#include "ModelLocation.h"
#include "TemporaryFolder.h"

namespace pelorin::stems::testing {

inline void placePaddedModel(const std::filesystem::path& modelScript) {
  const auto tiny = pelorin::testing::generatedModels(modelScript) / "gain.onnx";
  std::ifstream in(tiny, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto varint = [&](std::uint64_t v) {
    while (v >= 0x80) {
      bytes += static_cast<char>((v & 0x7F) | 0x80);
      v >>= 7;
    }
    bytes += static_cast<char>(v);
  };
  varint((1000u << 3) | 2);
  constexpr std::uint64_t kPadding = 50'000'100;
  varint(kPadding);
  bytes.append(kPadding, '\0');
  std::filesystem::create_directories(modelFileURL().parent_path());
  std::ofstream(modelFileURL(), std::ios::binary) << bytes;
}

}  // namespace pelorin::stems::testing
