#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace host_test {

// A test name made from a case's text: its index, then the text with every character that a
// test name cannot hold replaced by '_'.
inline std::string case_name(const std::string& text, std::size_t index) {
  std::string name = std::to_string(index) + "_";
  for (const char c : text) {
    name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return name;
}

}  // namespace host_test
