#pragma once
// Random (version 4) identifiers for records the program creates.
#include <array>
#include <cstdint>
#include <string>

namespace pelorin {

class Uuid {
 public:
  Uuid() = default;  // the nil identifier
  static Uuid generate();

  std::string toString() const;  // upper-case 8-4-4-4-12 form
  bool isNil() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace pelorin
