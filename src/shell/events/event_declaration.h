#pragma once

#include <string_view>

namespace shell {

// An event between the host and the page, declared beside the code that sends or hears it:
// its name, which way it goes, and its payload's type in TypeScript's notation as it travels in
// JSON, with the name the page's code knows that type by (none: the type is written in place).
// The build writes the page's typed listeners and senders from these.
struct EventDeclaration {
  enum class Direction { to_page, from_page };
  std::string_view name;
  Direction direction = Direction::to_page;
  std::string_view payload = "null";
  std::string_view payload_name;
};

}  // namespace shell
