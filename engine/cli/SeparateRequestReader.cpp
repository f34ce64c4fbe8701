/*
 * Builds a request from parser events. Scalars and opening brackets pass through value, which uses
 * the depth and the current field to refuse, store or skip them; in an object key chooses that
 * field, in an array the position does. A handler that returns false ends the parse, and fail has
 * by then saved the message and the byte count. Closing the top-level container checks that both
 * strings arrived.
 */
#include "SeparateRequestReader.h"

namespace veltrum::cli {

bool SeparateRequestReader::fail(const std::string& what) {
  fault_ = what;
  fault_offset_ = consumed_;
  return false;
}

// Every value passes here before it is entered; `text` is set for strings.
bool SeparateRequestReader::value(const std::string& description, std::string* text) {
  if (depth_ == 0) {
    if (description != "map" && description != "sequence")
      return fail("invalid type: " + description + ", expected struct SeparateRequest");
    top_is_array_ = description == "sequence";
    return true;
  }
  // Anything this deep lies inside an ignored member, as a container given for either string has
  // already been refused.
  if (depth_ > 1) return true;
  Field field = field_;
  if (top_is_array_) {
    // A third element is refused the way a closed value followed by more is.
    if (elements_ >= 2) return fail("trailing characters");
    // Element 0 is the input and element 1 the output directory; end_array later checks the count
    // kept here.
    field = elements_++ == 0 ? Field::Input : Field::OutputDir;
  }
  if (field == Field::Ignored) return true;
  if (text == nullptr) return fail("invalid type: " + description + ", expected a string");
  (field == Field::Input ? input_ : output_dir_) = std::move(*text);
  return true;
}

bool SeparateRequestReader::string(std::string& text) {
  // Built first, since value may move the text away.
  std::string description = "string \"" + text + "\"";
  return value(description, &text);
}

bool SeparateRequestReader::start_object(std::size_t) {
  if (!value("map")) return false;
  ++depth_;
  return true;
}

bool SeparateRequestReader::start_array(std::size_t) {
  if (!value("sequence")) return false;
  ++depth_;
  return true;
}

bool SeparateRequestReader::key(std::string& name) {
  // Names inside nested containers must not change field_ or count as duplicates.
  if (depth_ != 1) return true;
  field_ = Field::Ignored;
  if (name == "input") {
    // A set optional means the name came before, even if its string was empty.
    if (input_) return fail("duplicate field `input`");
    field_ = Field::Input;
  } else if (name == "output_dir") {
    if (output_dir_) return fail("duplicate field `output_dir`");
    field_ = Field::OutputDir;
  }
  return true;
}

bool SeparateRequestReader::end_object() {
  if (--depth_ > 0) return true;
  // Any parser error after this point concerns what follows the closed value, which parse_error
  // tells by this flag.
  top_done_ = true;
  if (!input_) return fail("missing field `input`");
  if (!output_dir_) return fail("missing field `output_dir`");
  return true;
}

bool SeparateRequestReader::end_array() {
  if (--depth_ > 0) return true;
  top_done_ = true;
  if (elements_ < 2)
    return fail("invalid length " + std::to_string(elements_) +
                ", expected struct SeparateRequest with 2 elements");
  return true;
}

bool SeparateRequestReader::parse_error(std::size_t, const std::string&,
                                        const nlohmann::detail::exception& e) {
  if (top_done_) return fail("trailing characters");
  const std::string what = e.what();
  if (what.find("unexpected end of input") != std::string::npos) return fail("EOF while parsing a value");
  // Otherwise the reader's own text after its "[json.exception...] parse
  // error at line L, column C: " prefix; our position is appended instead.
  const std::size_t colon = what.find(": ");
  return fail(colon == std::string::npos ? what : what.substr(colon + 2));
}

}  // namespace veltrum::cli
