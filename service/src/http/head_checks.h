#pragma once

#include "config.h"
#include "http/cors.h"
#include "http/framing.h"
#include "http/rate_limit.h"
#include "http/request.h"
#include "http/response.h"
#include "http/served_names.h"

namespace service {

// What every request's head must pass before its body is read or a route sees it: its rate,
// the name it asks for, its origin, the form of its credentials and the size of its body.
class HeadChecks {
 public:
  HeadChecks(const Config& config, ServedNames names);

  // Answers a request that its head alone settles (a refusal, a preflight) and returns true;
  // otherwise adds the headers that every answer to it carries and returns false. A refusal
  // ends the connection: what follows the head may have been meant otherwise.
  bool settle(const Request& request, const Framing& framing, Response& response);

 private:
  [[nodiscard]] bool from_foreign_page(const Request& request) const;

  ServedNames names_;
  RateLimiter limiter_;
  Cors cors_;
  std::size_t max_agent_body_bytes_;
};

}  // namespace service
