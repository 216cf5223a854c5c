#pragma once

#include <string>

namespace vorrel {

// The NUL-terminated text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(const char* text);

}  // namespace vorrel
