#pragma once
// The job protocol's JSON values and their one written form: compact, object
// members in ascending byte order of their names, numbers from 32-bit floats
// (null when not finite), only the escapes JSON cannot do without.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace veltrum::cli {

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  // Members may be given in any order; they are written sorted by name.
  using Object = std::vector<std::pair<std::string, JsonValue>>;

  JsonValue() = default;  // null
  JsonValue(std::nullptr_t) {}
  JsonValue(bool value) : value_(value) {}
  JsonValue(float value) : value_(value) {}
  JsonValue(std::string value) : value_(std::move(value)) {}
  JsonValue(const char* value) : value_(std::string(value)) {}
  JsonValue(Array value) : value_(std::move(value)) {}
  JsonValue(Object value) : value_(std::move(value)) {}
  template <typename T>
  JsonValue(const std::optional<T>& value) {
    if (value) *this = JsonValue(*value);
  }

  std::string dump() const;

 private:
  void write(std::string& out) const;

  std::variant<std::nullptr_t, bool, float, std::string, Array, Object> value_;
};

// A text as a JSON string token, quotes included.
void write_json_string(std::string& out, const std::string& text);

}  // namespace veltrum::cli
