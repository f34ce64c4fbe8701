/*
 * Wraps the system's untyped property calls so that callers get either a complete value or a
 * Status in a std::expected. The readers pass a buffer size in and check or use the size that
 * comes back, since an object may deliver less than was asked for. Strings arrive as references
 * that the reader owns, and are turned into std::string before they are released.
 */
#pragma once
// Typed property reads and writes on the simulated audio system, for code
// that wants a value or a status rather than raw bytes.
#include <cstring>
#include <expected>
#include <string>
#include <type_traits>
#include <vector>

#include "AudioSystem.h"
#include "CFCore.h"

namespace pelorin::sim {

inline PropertyAddress globalAddress(FourCC selector) { return {selector, scope::kGlobal, kMainElement}; }

template <typename T>
std::expected<T, Status> getProperty(const AudioSystem& system, AudioObjectID object, const PropertyAddress& address) {
  // The bytes are copied straight into T, which is only defined for trivially copyable types.
  static_assert(std::is_trivially_copyable_v<T>);
  T value{};
  std::uint32_t size = sizeof(T);
  const Status s = system.getPropertyData(object, address, size, &value);
  if (s != status::kOk) return std::unexpected(s);
  // A shorter answer would leave part of the value at its zero default, so it counts as an error.
  if (size != sizeof(T)) return std::unexpected(status::kBadPropertySize);
  return value;
}

// Size first, then the data, as the platform's clients do.
template <typename T>
std::expected<std::vector<T>, Status> getArrayProperty(const AudioSystem& system, AudioObjectID object,
                                                       const PropertyAddress& address) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::uint32_t size = 0;
  Status s = system.getPropertyDataSize(object, address, size);
  if (s != status::kOk) return std::unexpected(s);
  // Whole elements only: 10 reported bytes with 4-byte elements make 2 elements, and 8 bytes are
  // then requested.
  std::vector<T> values(size / sizeof(T));
  size = static_cast<std::uint32_t>(values.size() * sizeof(T));
  s = system.getPropertyData(object, address, size, values.data());
  if (s != status::kOk) return std::unexpected(s);
  // The data call may deliver less than the size call announced; this drops the unfilled elements.
  values.resize(size / sizeof(T));
  return values;
}

inline std::expected<std::string, Status> getStringProperty(const AudioSystem& system, AudioObjectID object,
                                                            const PropertyAddress& address) {
  cf::StringRef ref = nullptr;
  std::uint32_t size = sizeof ref;
  const Status s = system.getPropertyData(object, address, size, &ref);
  if (s != status::kOk) return std::unexpected(s);
  if (!cf::isString(ref)) {
    cf::release(ref);
    return std::unexpected(status::kUnspecified);
  }
  // Copy the text before the release, as the view points into the referenced string.
  std::string text(cf::stringView(ref));
  cf::release(ref);
  return text;
}

template <typename T>
Status setProperty(AudioSystem& system, AudioObjectID object, const PropertyAddress& address, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return system.setPropertyData(object, address, sizeof(T), &value);
}

}  // namespace pelorin::sim
