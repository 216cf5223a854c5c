/*
 * Splits a base URL into the parts a connection needs, and joins host and port again for the Host
 * header.
 */
#include "proxy/upstream.h"

#include <boost/url/parse.hpp>

namespace service {

std::string Upstream::authority() const {
  // A colon in the host means an IPv6 address: "::1" on port 8080 without TLS gives "[::1]:8080".
  const std::string name = host.find(':') == std::string::npos ? host : "[" + host + "]";
  return port == (tls ? "443" : "80") ? name : name + ":" + port;
}

std::optional<Upstream> parse_upstream(const std::string& base_url) {
  const auto url = boost::urls::parse_absolute_uri(base_url);
  if (!url || url->has_userinfo() || url->encoded_host().empty() || url->has_query()) {
    return std::nullopt;
  }
  Upstream upstream;
  if (url->scheme_id() == boost::urls::scheme::https) {
    upstream.tls = true;
  } else if (url->scheme_id() != boost::urls::scheme::http) {
    return std::nullopt;
  }
  upstream.host = url->host_address();
  upstream.port = url->has_port() ? std::string(url->port()) : (upstream.tls ? "443" : "80");
  upstream.path = url->encoded_path();
  // A path of "/base/" becomes "/base", and a bare "/" becomes empty.
  while (upstream.path.ends_with('/')) {
    upstream.path.pop_back();
  }
  return upstream;
}

}  // namespace service
