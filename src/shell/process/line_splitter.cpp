#include "shell/process/line_splitter.h"

#include <glib.h>

namespace shell {

void LineSplitter::feed(std::string_view bytes, const OnLine& on_line) {
  std::size_t start = 0;
  for (std::size_t end = bytes.find('\n'); end != std::string_view::npos;
       end = bytes.find('\n', start)) {
    const std::string_view rest = bytes.substr(start, end - start);
    if (partial_.empty()) {
      on_line(valid_utf8(rest));
    } else {
      partial_.append(rest);
      on_line(valid_utf8(partial_));
      partial_.clear();
    }
    start = end + 1;
  }
  partial_.append(bytes.substr(start));
}

void LineSplitter::finish(const OnLine& on_line) {
  if (!partial_.empty()) {
    on_line(valid_utf8(partial_));
    partial_.clear();
  }
}

std::string valid_utf8(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const char* valid_end = nullptr;
    g_utf8_validate_len(bytes.data(), bytes.size(), &valid_end);
    const auto valid = static_cast<std::size_t>(valid_end - bytes.data());
    text.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) {
      break;
    }
    // GLib stops at NUL too, which is valid text; anything else here is an invalid byte.
    text.append(bytes.front() == '\0' ? std::string_view("\0", 1) : kReplacement);
    bytes.remove_prefix(1);
  }
  return text;
}

}  // namespace shell
