/*
 * Writes a tree of JSON values as compact text. dump starts with an empty string and write appends
 * to it, calling itself for array elements and object members, so the whole tree shares one
 * output. String values and member names go through the same escaping.
 */
#include "JsonValue.h"

#include <algorithm>
#include <cstdio>

#include "NumberText.h"

namespace veltrum::cli {

std::string JsonValue::dump() const {
  std::string out;
  write(out);
  return out;
}

void write_json_string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
        // taken for control characters. They pass through unchanged, while 0x1f becomes a
        // backslash followed by u001f.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void JsonValue::write(std::string& out) const {
  if (std::holds_alternative<std::nullptr_t>(value_)) {
    out += "null";
  } else if (const bool* b = std::get_if<bool>(&value_)) {
    out += *b ? "true" : "false";
  } else if (const float* number = std::get_if<float>(&value_)) {
    out += json_number_text(static_cast<double>(*number));
  } else if (const std::string* text = std::get_if<std::string>(&value_)) {
    write_json_string(out, *text);
  } else if (const Array* array = std::get_if<Array>(&value_)) {
    out += '[';
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (i > 0) out += ',';
      (*array)[i].write(out);
    }
    out += ']';
  } else {
    // Sorting pointers copies no members and leaves the value untouched. Members of equal name are
    // all written, in the order given.
    std::vector<const Object::value_type*> members;
    for (const auto& member : std::get<Object>(value_)) members.push_back(&member);
    // std::string compares its bytes as unsigned char: ascending byte order.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out += ',';
      write_json_string(out, members[i]->first);
      out += ':';
      members[i]->second.write(out);
    }
    out += '}';
  }
}

}  // namespace veltrum::cli
