#pragma once
// The body of a job request: which song to separate and where the stems go.
#include <expected>
#include <string>
#include <string_view>

namespace veltrum::cli {

struct SeparateRequest {
  std::string input;
  std::string output_dir;
};

// Reads a job request body: an object with the string members "input" and
// "output_dir" (other members are ignored), or an array of exactly those two
// strings in that order. A refusal is "{fault} at line {L} column {C}", the
// position being where reading stopped; faults include "missing field
// `output_dir`", "duplicate field `input`", "invalid type: ..., expected a
// string", "invalid length N, expected struct SeparateRequest with 2
// elements", "trailing characters" and "EOF while parsing a value".
std::expected<SeparateRequest, std::string> parse_separate_request(std::string_view body);

}  // namespace veltrum::cli
