#include "http/head_checks.h"

#include "http/answers.h"
#include "http/limits.h"

namespace service {
namespace {

bool changes_state(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// Credentials are compared as they were handed out; a header that spells one otherwise is no
// credential, and decoding it would make one.
bool holds_malformed_credential(const Request& request) {
  for (const auto* name : {"Authorization", "x-api-key"}) {
    const auto [first, last] = request.headers.equal_range(name);
    for (auto field = first; field != last; ++field) {
      if (field->value().find_first_of(std::string_view("%\0", 2)) != std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

HeadChecks::HeadChecks(const Config& config, ServedNames names)
    : names_(std::move(names)),
      limiter_(config.rate_limit_per_second, config.rate_limit_burst),
      cors_(config.allowed_origins),
      max_agent_body_bytes_(config.max_agent_body_bytes) {}

bool HeadChecks::settle(const Request& request, const Framing& framing, Response& response) {
  if (!limiter_.allow(request.remote_addr)) {
    response.set_header("Retry-After", "1");
    answer_refusal(response, request, 429, "rate_limit_error", "too many requests");
    return true;
  }
  if (request.headers.count(boost::beast::http::field::host) != 1) {
    answer_refusal(response, request, 400, "invalid_request_error",
                   "the request names no Host, or more than one");
    return true;
  }
  if (!names_.serves(request.get_header_value("Host"))) {
    answer_refusal(response, request, 421, "invalid_request_error",
                   "this service does not answer to that name");
    return true;
  }
  if (cors_.apply(request, response)) {
    return true;
  }
  if (changes_state(request.method) && from_foreign_page(request)) {
    answer_refusal(response, request, 403, "permission_error",
                   "this service takes no changes from another site's page");
    return true;
  }
  if (holds_malformed_credential(request)) {
    answer_refusal(response, request, 401, "authentication_error",
                   "a credential may hold neither % nor NUL");
    return true;
  }

  const bool agent = is_agent_path(request.path);
  if (framing.fault) {
    answer_refusal(response, request, framing.fault->status, "invalid_request_error",
                   framing.fault->text);
    return true;
  }
  if (framing.content_length > (agent ? max_agent_body_bytes_ : kMaxRequestBodyBytes)) {
    answer_body_too_large(response, request);
    return true;
  }
  // A body without a length could only be measured by reading it.
  if (framing.chunked && !agent) {
    answer_error(response, 411, "the body needs a Content-Length");
    return true;
  }
  return false;
}

bool HeadChecks::from_foreign_page(const Request& request) const {
  if (!request.has_header("Origin")) {
    return false;
  }
  const std::string origin = request.get_header_value("Origin");
  if (cors_.allows(origin) || names_.is_own_origin(origin)) {
    return false;
  }
  // A page whose referrer policy is no-referrer, as the sign-in page's is, posts its forms
  // with the opaque origin "null"; browsers say besides whether it came from another site.
  const std::string site = request.get_header_value("Sec-Fetch-Site");
  return origin != "null" || site == "cross-site" || site == "same-site";
}

}  // namespace service
