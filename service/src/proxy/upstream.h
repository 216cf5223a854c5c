#pragma once

#include <optional>
#include <string>

namespace service {

// Where the operator's model API lives: "scheme://host[:port][/path]".
struct Upstream {
  bool tls = false;
  // A name or an address, without the brackets of an IPv6 one.
  std::string host;
  std::string port;
  // Prefix of every forwarded path, percent-encoded, without a trailing slash.
  std::string path;

  // host[:port], as the Host header names it.
  [[nodiscard]] std::string authority() const;
};

// The upstream of a base URL; none when it is not an http or https URL with a host, and
// nothing after its path.
std::optional<Upstream> parse_upstream(const std::string& base_url);

}  // namespace service
