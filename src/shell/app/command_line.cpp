/*
 * Sorts the program's arguments into the automation flag, URLs of the accepted schemes and the
 * rest, and words the line for one that was refused.
 */
#include "shell/app/command_line.h"

#include <glib.h>

#include <algorithm>
#include <string_view>

namespace shell {
namespace {

bool is_url_of(const char* argument, std::span<const std::string> schemes) {
  // Null unless the argument starts with a valid scheme, which comes back in lower case.
  const char* scheme = g_uri_peek_scheme(argument);
  return scheme != nullptr && std::ranges::find(schemes, std::string_view(scheme)) != schemes.end();
}

}  // namespace

CommandLine read_command_line(std::span<const char* const> arguments,
                              std::span<const std::string> url_schemes) {
  CommandLine line;
  for (const char* argument : arguments) {
    if (std::string_view(argument) == "--automation") {
      line.automation = true;
    } else if (is_url_of(argument, url_schemes)) {
      line.urls.emplace_back(argument);
    } else {
      line.refused.emplace_back(argument);
    }
  }
  return line;
}

std::string refusal(std::string_view argument, std::span<const std::string> url_schemes) {
  std::string schemes;
  for (const std::string& scheme : url_schemes) {
    // One scheme reads "app:", two read "app: or web:"; the empty text marks the first round,
    // which takes no " or ".
    schemes += (schemes.empty() ? "" : " or ") + scheme + ":";
  }
  return "refused the argument \"" + std::string(argument) + "\": only " + schemes +
         " URLs are accepted";
}

}  // namespace shell
