#pragma once
// Event handler for the JSON reader that builds a SeparateRequest and stops
// at the first fault, remembering it and how far the reader had got.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "SeparateRequest.h"

namespace veltrum::cli {

class SeparateRequestReader {
 public:
  using json = nlohmann::json;

  // `consumed` tells at any time how many bytes the reader has taken.
  explicit SeparateRequestReader(const std::size_t& consumed) : consumed_(consumed) {}

  bool null() { return value("null"); }
  bool boolean(bool b) { return value(std::string("boolean `") + (b ? "true" : "false") + "`"); }
  bool number_integer(std::int64_t n) { return value("integer `" + std::to_string(n) + "`"); }
  bool number_unsigned(std::uint64_t n) { return value("integer `" + std::to_string(n) + "`"); }
  bool number_float(double, const std::string& text) { return value("floating point `" + text + "`"); }
  bool string(std::string& text);
  bool binary(json::binary_t&) { return value("bytes"); }
  bool start_object(std::size_t);
  bool key(std::string& name);
  bool end_object();
  bool start_array(std::size_t);
  bool end_array();
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e);

  // The request, once the reader has finished without a fault.
  SeparateRequest request() const { return {*input_, *output_dir_}; }
  // After a fault: what was wrong, and how many bytes had been read.
  const std::string& fault() const { return fault_; }
  std::size_t fault_offset() const { return fault_offset_; }

 private:
  enum class Field { Input, OutputDir, Ignored };

  bool value(const std::string& description, std::string* text = nullptr);
  bool fail(const std::string& what);

  const std::size_t& consumed_;
  int depth_ = 0;
  bool top_is_array_ = false;
  bool top_done_ = false;
  std::size_t elements_ = 0;
  Field field_ = Field::Ignored;
  std::optional<std::string> input_;
  std::optional<std::string> output_dir_;
  std::string fault_;
  std::size_t fault_offset_ = 0;
};

}  // namespace veltrum::cli
