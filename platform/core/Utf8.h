#pragma once
// Whether bytes are whole, well-formed UTF-8: no stray continuation byte,
// no character cut at the end, no overlong form, no surrogate, nothing past
// U+10FFFF.
#include <string_view>

namespace pelorin {

bool isValidUtf8(std::string_view bytes);

}  // namespace pelorin
