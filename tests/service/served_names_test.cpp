/*
 * Checks which Host values and which Origin values a server takes as its own, given its configured
 * names, listen address and port.
 */
#include "http/served_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace service {
namespace {

TEST(ServedNames, ServesItsLoopbackNamesOnItsPortAndGivenNamesOnAny) {
  const ServedNames names({"Kestul.Example"}, "127.0.0.1", false, 8787);
  // Loopback names need port 8787, so a bare "localhost" is refused, while the configured name
  // passes with port 443 or none. Case is ignored on both sides: "Kestul.Example" matches
  // "kestul.example".
  const std::vector<std::pair<std::string, bool>> hosts = {
      {"127.0.0.1:8787", true},
      {"localhost:8787", true},
      {"LOCALHOST:8787", true},
      {"[::1]:8787", true},
      {"kestul.example", true},
      {"kestul.example:443", true},
      {"localhost", false},
      {"localhost:8788", false},
      {"127.0.0.2:8787", false},
      {"rebind.example:8787", false},
      {"user@localhost:8787", false},
      {"localhost:8787x", false},
      {"", false},
      {"localhost.:8787", false},
  };
  for (const auto& [host, served] : hosts) {
    EXPECT_EQ(names.serves(host), served) << host;
  }
}

TEST(ServedNames, ServesItsListenAddressUnlessItIsAWildcard) {
  // These hosts carry no port, yet they match listeners on 80 and 443. The IPv6 address is
  // configured bare but arrives in brackets.
  EXPECT_TRUE(ServedNames({}, "192.0.2.7", false, 80).serves("192.0.2.7"));
  EXPECT_TRUE(ServedNames({}, "2001:db8::7", true, 443).serves("[2001:db8::7]"));
  EXPECT_FALSE(ServedNames({}, "0.0.0.0", false, 80).serves("0.0.0.0"));
}

TEST(ServedNames, KnowsItsOwnPagesOrigins) {
  const ServedNames names({"kestul.example"}, "127.0.0.1", false, 8787);
  // An origin is a scheme, host and port, so one with a path is refused, as are the text "null"
  // and the app scheme.
  const std::vector<std::pair<std::string, bool>> origins = {
      {"http://127.0.0.1:8787", true},  {"http://localhost:8787", true},
      {"https://kestul.example", true}, {"http://127.0.0.1:8788", false},
      {"http://evil.example", false},   {"null", false},
      {"app://localhost", false},       {"http://localhost:8787/path", false},
  };
  for (const auto& [origin, own] : origins) {
    EXPECT_EQ(names.is_own_origin(origin), own) << origin;
  }
}

}  // namespace
}  // namespace service
