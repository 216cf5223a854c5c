#include "http/head_reading.h"

namespace service {

bool has_folded_line(std::string_view head) {
  // The head's last line is empty, so every line break but that one starts a field or a fold.
  return head.find("\r\n ") != std::string_view::npos ||
         head.find("\r\n\t") != std::string_view::npos;
}

}  // namespace service
