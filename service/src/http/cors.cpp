/*
 * Decides from a request's Origin which CORS headers its answer carries, and settles preflights
 * here so that they reach no route.
 */
#include "http/cors.h"

#include <algorithm>

namespace service {

Cors::Cors(std::vector<std::string> allowed_origins)
    : allowed_origins_(std::move(allowed_origins)) {}

bool Cors::allows(std::string_view origin) const {
  return !origin.empty() && std::find(allowed_origins_.begin(), allowed_origins_.end(), origin) !=
                                allowed_origins_.end();
}

bool Cors::apply(const Request& request, Response& response) const {
  const std::string origin = request.get_header_value("Origin");
  const bool allowed = allows(origin);
  // Set for refused and missing origins too, as a cache must not hand one origin's answer to
  // another.
  response.set_header("Vary", "Origin");
  if (allowed) {
    response.set_header("Access-Control-Allow-Origin", origin);
  }
  // An OPTIONS request without Access-Control-Request-Method is no preflight and goes on to the
  // later checks.
  if (request.method != "OPTIONS" || !request.has_header("Access-Control-Request-Method")) {
    return false;
  }
  if (!allowed) {
    response.status = 403;
    return true;
  }
  response.set_header("Access-Control-Allow-Methods", "GET, POST");
  response.set_header("Access-Control-Allow-Headers", "Content-Type, x-api-key");
  response.set_header("Access-Control-Max-Age", "600");
  response.status = 204;
  return true;
}

}  // namespace service
