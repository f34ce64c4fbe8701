/*
 * Builds compact JSON by appending to one byte array, with a single flag that tells whether the
 * next item needs a comma before it. Callers chain begin, field and end calls and take text() at
 * the end; nothing checks that the calls are balanced, so their order is up to the caller. Numbers
 * and texts go through the free functions, which other code also uses for single values.
 */
#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pelorin::shell {

namespace {

template <typename Real>
QByteArray shortest(Real value) {
  // Without a precision, to_chars writes the fewest digits that read back as the same value of
  // this type: 0.1f gives 0.1, while the same value widened to double would give
  // 0.10000000149011612.
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  QByteArray text(buffer, static_cast<int>(result.ptr - buffer));
  // Marks whole values as reals: 3 becomes 3.0, while 1e+30 is left alone, since a suffix after an
  // exponent would be invalid.
  if (!text.contains('.') && !text.contains('e')) text += ".0";
  return text;
}

}  // namespace

QByteArray jsonNumber(double value) { return shortest(value); }
QByteArray jsonNumber32(float value) { return shortest(value); }

QByteArray jsonString(const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  QByteArray out;
  out.reserve(utf8.size() + 2);
  out += '"';
  for (const char c : utf8) {
    // Where char is signed, the bytes of non-ASCII characters are negative and would pass for
    // control characters below 0x20; as unsigned values they are copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", u);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

QByteArray jsonError(const QString& message) { return JsonText().beginObject().field("error", message).endObject().text(); }

// Takes no name, so it fits the top level or an array element, not a named member.
JsonText& JsonText::beginObject() {
  separate();
  text_ += '{';
  needsComma_ = false;
  return *this;
}

// One flag is enough for any nesting: whatever was closed is itself an item, so its next sibling
// needs a comma.
JsonText& JsonText::endObject() {
  text_ += '}';
  needsComma_ = true;
  return *this;
}

JsonText& JsonText::beginArray(std::string_view name) {
  key(name);
  text_ += '[';
  needsComma_ = false;
  return *this;
}

JsonText& JsonText::endArray() {
  text_ += ']';
  needsComma_ = true;
  return *this;
}

void JsonText::separate() {
  if (needsComma_) text_ += ',';
}

// Sets the flag before the value is written, so the value must be appended directly. Only
// beginArray clears it again, for its first element.
void JsonText::key(std::string_view name) {
  separate();
  text_ += jsonString(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  text_ += ':';
  needsComma_ = true;
}

// Text literals have their own overload in the class; without it a char pointer would convert to
// bool and land here.
JsonText& JsonText::field(std::string_view name, bool value) {
  key(name);
  text_ += value ? "true" : "false";
  return *this;
}

JsonText& JsonText::field(std::string_view name, double value) {
  key(name);
  text_ += jsonNumber(value);
  return *this;
}

JsonText& JsonText::field32(std::string_view name, float value) {
  key(name);
  text_ += jsonNumber32(value);
  return *this;
}

JsonText& JsonText::field(std::string_view name, std::int64_t value) {
  key(name);
  text_ += QByteArray::number(static_cast<qlonglong>(value));
  return *this;
}

JsonText& JsonText::field(std::string_view name, const QString& value) {
  key(name);
  text_ += jsonString(value);
  return *this;
}

}  // namespace pelorin::shell
