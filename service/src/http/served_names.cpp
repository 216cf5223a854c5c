/*
 * Decides whether a Host or Origin header names this service. Both public checks parse their
 * header, then pass host, port and a default port to the private serves, which compares lowercased
 * names. Operator names match on any port, own names only on port_.
 */
#include "http/served_names.h"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>
#include <charconv>

namespace service {
namespace {

std::string lower(std::string_view text) {
  std::string lowered(text);
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

ServedNames::ServedNames(const std::vector<std::string>& server_names,
                         const std::string& listen_address, bool tls, std::uint16_t port)
    : own_names_{"127.0.0.1", "localhost", "[::1]"}, default_port_(tls ? 443 : 80), port_(port) {
  // A wildcard address has no name of its own; one address is the name its clients dial.
  if (listen_address != "0.0.0.0" && listen_address != "::") {
    // An IPv6 address is kept in brackets, "::2" as "[::2]", because that is how encoded_host
    // gives it.
    own_names_.push_back(lower(listen_address.find(':') == std::string::npos
                                   ? listen_address
                                   : "[" + listen_address + "]"));
  }
  for (const auto& name : server_names) {
    any_port_names_.push_back(lower(name));
  }
}

bool ServedNames::serves(std::string_view host) const {
  const auto authority = boost::urls::parse_authority(host);
  return authority && !authority->has_userinfo() &&
         serves(authority->encoded_host(), authority->port(), default_port_);
}

bool ServedNames::is_own_origin(std::string_view origin) const {
  const auto url = boost::urls::parse_absolute_uri(origin);
  if (!url || !url->has_authority() || !url->encoded_path().empty() || url->has_userinfo()) {
    return false;
  }
  const std::string scheme = lower(url->scheme());
  if (scheme != "http" && scheme != "https") {
    return false;
  }
  // The default port follows the origin's scheme here, not the service's own use of TLS.
  return serves(url->encoded_host(), url->port(), scheme == "https" ? 443 : 80);
}

bool ServedNames::serves(std::string_view host, std::string_view port,
                         std::uint16_t default_port) const {
  const std::string name = lower(host);
  if (contains(any_port_names_, name)) {
    return true;
  }
  // A missing port means the default: with port_ 8080 and no TLS, Host "localhost:8080" matches,
  // while "localhost" stands for port 80 and does not.
  std::uint16_t number = default_port;
  if (!port.empty()) {
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // Refuses a port with trailing characters or one past 16 bits, such as 70000.
    if (error != std::errc{} || end != port.data() + port.size()) {
      return false;
    }
  }
  return number == port_ && contains(own_names_, name);
}

}  // namespace service
