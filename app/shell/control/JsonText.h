#pragma once
// Compact JSON text written in a fixed key order, as the control API answers:
// no white space, reals in their shortest form that reads back as the same
// value of their width (with ".0" for whole values), texts escaped.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string_view>

namespace pelorin::shell {

class JsonText {
 public:
  JsonText& beginObject();
  JsonText& endObject();
  JsonText& beginArray(std::string_view key);
  JsonText& endArray();

  JsonText& field(std::string_view key, bool value);
  JsonText& field(std::string_view key, double value);
  JsonText& field32(std::string_view key, float value);
  JsonText& field(std::string_view key, std::int64_t value);
  JsonText& field(std::string_view key, int value) { return field(key, static_cast<std::int64_t>(value)); }
  JsonText& field(std::string_view key, std::uint32_t value) { return field(key, static_cast<std::int64_t>(value)); }
  JsonText& field(std::string_view key, const QString& value);
  JsonText& field(std::string_view key, const char* value) { return field(key, QString::fromUtf8(value)); }

  const QByteArray& text() const { return text_; }

 private:
  void key(std::string_view key);
  void separate();

  QByteArray text_;
  bool needsComma_ = false;
};

// Shortest decimal text of a real of either width; non-finite values
// (which JSON has no form for) are written as null.
QByteArray jsonNumber(double value);
QByteArray jsonNumber32(float value);
// A JSON string literal.
QByteArray jsonString(const QString& value);

// {"error": message} as the routes and the router answer it.
QByteArray jsonError(const QString& message);

}  // namespace pelorin::shell
