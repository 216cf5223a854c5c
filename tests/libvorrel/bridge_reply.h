#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace vorrel::testing {

// What one fm_generate call gave back; the text is released before this is returned.
struct Reply {
  std::int32_t status;
  std::optional<std::string> text;

  friend bool operator==(const Reply&, const Reply&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Reply& reply) {
    return out << "status " << reply.status << ", text "
               << (reply.text ? '"' + *reply.text + '"' : std::string("null"));
  }
};

// Calls fm_generate with a status preset to a value it never writes, so an unwritten status shows.
Reply call_generate(const char* prompt);

}  // namespace vorrel::testing
