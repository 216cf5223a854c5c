#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace shell {

// Cuts a byte stream into lines at line feeds. Lines may be of any length and come out as valid
// UTF-8; the last one needs no line feed.
class LineSplitter {
 public:
  using OnLine = std::function<void(std::string line)>;

  void feed(std::string_view bytes, const OnLine& on_line);
  // The stream ended: the text after the last line feed, if any, is a line too.
  void finish(const OnLine& on_line);

 private:
  std::string partial_;  // bytes after the last line feed seen
};

}  // namespace shell
