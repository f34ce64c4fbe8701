#pragma once
// A property value on its way out of a table-driven object: plain bytes, or a
// text that becomes a fresh string reference for the caller.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace pelorin::sim {

struct PropertyValue {
  std::vector<std::byte> bytes;
  std::optional<std::string> text;

  template <typename T>
  static PropertyValue of(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    PropertyValue v;
    v.bytes.resize(sizeof(T));
    std::memcpy(v.bytes.data(), &value, sizeof(T));
    return v;
  }
  template <typename T>
  static PropertyValue array(const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    PropertyValue v;
    v.bytes.resize(sizeof(T) * values.size());
    if (!values.empty()) std::memcpy(v.bytes.data(), values.data(), v.bytes.size());
    return v;
  }
  static PropertyValue string(std::string value) {
    PropertyValue v;
    v.text = std::move(value);
    return v;
  }

  std::uint32_t size() const;  // 8 for a text (one reference)
};

// The value a caller passed to set, checked for its size.
template <typename T>
std::optional<T> readValue(std::uint32_t size, const void* data) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (!data || size < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, data, sizeof(T));
  return value;
}

}  // namespace pelorin::sim
