/*
 * Checks a request target against /api/agent/v1 and rebuilds it under the upstream's path:
 * "/api/agent/v1/messages?x=1" with the upstream path "/base" becomes "/base/v1/messages?x=1".
 */
#include "proxy/forwarded_target.h"

#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace service {

std::optional<std::string> forwarded_target(std::string_view target,
                                            std::string_view upstream_path) {
  const auto parsed = boost::urls::parse_origin_form(target);
  if (!parsed) {
    return std::nullopt;
  }
  const auto segments = parsed->segments();
  auto segment = segments.begin();
  for (const std::string_view expected : std::array{"api", "agent", "v1"}) {
    if (segment == segments.end() || *segment != expected) {
      return std::nullopt;
    }
    ++segment;
  }
  // A bare /api/agent/v1 is refused, while /api/agent/v1/ passes, as its trailing slash counts as
  // one empty segment.
  if (segment == segments.end()) {
    return std::nullopt;
  }
  boost::urls::url forwarded;
  forwarded.set_encoded_path(upstream_path);
  forwarded.set_path_absolute(true);
  auto path = forwarded.segments();
  path.push_back("v1");
  for (; segment != segments.end(); ++segment) {
    // Decoding first makes "%2e%2e" show as ".." here; push_back encodes again, so a decoded "/"
    // stays inside its segment as %2F.
    const std::string decoded = *segment;
    // Either could take the path out of /v1/ at the upstream, with the operator's key.
    if (decoded == "." || decoded == "..") {
      return std::nullopt;
    }
    path.push_back(decoded);
  }
  if (parsed->has_query()) {
    forwarded.set_encoded_query(parsed->encoded_query());
  }
  return std::string(forwarded.encoded_resource());
}

}  // namespace service
