/*
 * Fills 16 bytes from one random engine shared by the process, then overwrites the bits that mark
 * the version and variant.
 */
#include "Uuid.h"

#include <mutex>
#include <random>

namespace pelorin {

Uuid Uuid::generate() {
  static std::mutex mutex;
  // The engine is not thread-safe, hence the lock around both draws.
  static std::mt19937_64 engine{std::random_device{}()};
  std::uint64_t halves[2];
  {
    std::lock_guard lock(mutex);
    halves[0] = engine();
    halves[1] = engine();
  }
  Uuid id;
  for (int i = 0; i < 16; ++i) id.bytes_[i] = static_cast<std::uint8_t>(halves[i / 8] >> (8 * (i % 8)));
  // Only the upper four bits change: 0xAB becomes 0x4B. The next line fixes two bits: 0xFF becomes
  // 0xBF.
  id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x40);  // version 4
  id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return id;
}

std::string Uuid::toString() const {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(hex[bytes_[i] >> 4]);
    text.push_back(hex[bytes_[i] & 0x0F]);
  }
  return text;
}

bool Uuid::isNil() const {
  for (auto b : bytes_)
    if (b != 0) return false;
  return true;
}

}  // namespace pelorin
