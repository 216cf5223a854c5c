#pragma once

#include <string>
#include <string_view>

namespace shell {

// Whether the bytes are UTF-8 text. NUL counts as text, as in JSON strings.
bool is_utf8(std::string_view bytes);

// The bytes as UTF-8 text: every byte that is not part of a valid sequence becomes U+FFFD.
std::string valid_utf8(std::string_view bytes);

// ISO 8859-1 text (X11's STRING) as UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace shell
