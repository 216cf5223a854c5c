/*
 * Joins chunks into lines: fed "ab" and then "c\nd", it reports "abc" and holds "d" for the next
 * chunk or finish.
 */
#include "shell/process/line_splitter.h"

#include "shell/glib/utf8.h"

namespace shell {

void LineSplitter::feed(std::string_view bytes, const OnLine& on_line) {
  std::size_t start = 0;
  for (std::size_t end = bytes.find('\n'); end != std::string_view::npos;
       end = bytes.find('\n', start)) {
    const std::string_view rest = bytes.substr(start, end - start);
    if (partial_.empty()) {
      on_line(valid_utf8(rest));
    } else {
      // Conversion waits for the whole line, so a character split between two chunks is intact
      // again.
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

}  // namespace shell
