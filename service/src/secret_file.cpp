/*
 * Reads the whole file and cuts blanks, tabs and line ends from both ends, leaving any inside the
 * secret.
 */
#include "secret_file.h"

#include <fstream>
#include <sstream>

namespace service {

common::Result<std::optional<std::string>> read_secret_file(const std::string& path) {
  using Read = common::Result<std::optional<std::string>>;
  if (path.empty()) {
    return std::optional<std::string>{};
  }
  std::ifstream file(path);
  if (!file) {
    return Read::failure("cannot read " + path);
  }
  std::stringstream content;
  content << file.rdbuf();
  std::string secret = content.str();
  const auto first = secret.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    return std::optional<std::string>{};
  }
  // For " ab\n" the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
  secret = secret.substr(first, secret.find_last_not_of(" \t\r\n") - first + 1);
  return std::optional<std::string>{std::move(secret)};
}

}  // namespace service
