/*
 * Parses a job request body with nlohmann's event-driven parser and turns a refusal into text with
 * a position. One byte counter is shared: the iterator advances it as the parser reads, and the
 * reader copies it at the moment of a fault. The counter must outlive both, since they only point
 * to it.
 */
#include "SeparateRequest.h"

#include <algorithm>
#include <iterator>

#include "SeparateRequestReader.h"

namespace veltrum::cli {
namespace {

// Walks the body for the JSON reader and records how far it has read.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, const char* begin, std::size_t* consumed)
      : at_(at), begin_(begin), consumed_(consumed) {}
  const char& operator*() const { return *at_; }
  // The count is taken from the start of the body rather than added up, so it stays right when the
  // parser copies the iterator.
  CountingIterator& operator++() {
    ++at_;
    *consumed_ = static_cast<std::size_t>(at_ - begin_);
    return *this;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char* begin_;
  std::size_t* consumed_;
};

std::string position_text(std::string_view body, std::size_t offset) {
  const std::string_view read = body.substr(0, offset);
  const auto line = 1 + std::count(read.begin(), read.end(), '\n');
  const std::size_t last_break = read.rfind('\n');
  const std::size_t column = last_break == std::string_view::npos ? read.size() : read.size() - last_break - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::expected<SeparateRequest, std::string> parse_separate_request(std::string_view body) {
  std::size_t consumed = 0;
  SeparateRequestReader reader(consumed);
  const CountingIterator first(body.data(), body.data(), &consumed);
  const CountingIterator last(body.data() + body.size(), body.data(), &consumed);
  if (!nlohmann::json::sax_parse(first, last, &reader)) {
    return std::unexpected(reader.fault() + position_text(body, reader.fault_offset()));
  }
  // Both strings are set here, because the closing handlers refuse a request that lacks one.
  return reader.request();
}

}  // namespace veltrum::cli
