/*
 * Replaces control bytes in a copy; the unsigned cast keeps bytes from 0x80 up, as in UTF-8,
 * unchanged.
 */
#include "log_text.h"

#include <algorithm>

namespace service {

std::string loggable(std::string_view text) {
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return line;
}

}  // namespace service
