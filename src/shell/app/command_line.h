#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What the program was started with: the flag by which a WebDriver session asks for
// automation, and URLs of the application's own schemes. Anything else is refused.
struct CommandLine {
  bool automation = false;
  std::vector<std::string> urls;
  std::vector<std::string> refused;
};

// `arguments` without the program's name; a scheme matches in any letter case.
CommandLine read_command_line(std::span<const char* const> arguments,
                              std::span<const std::string> url_schemes);

// The line that tells why an argument was refused.
std::string refusal(std::string_view argument, std::span<const std::string> url_schemes);

}  // namespace shell
