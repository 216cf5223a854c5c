/*
 * Writes the service's answers into a response and reads JSON request bodies. Errors come in two
 * shapes, chosen by the request's path: paths under /api/agent/ get a nested error with a type,
 * the others a flat object with a text. Both pass through answer_json.
 */
#include "http/answers.h"

namespace service {
namespace {

// The request bodies the service reads are flat objects.
constexpr int kMaxJsonDepth = 16;

// A type of its own, so the catch in json_object takes only the depth cut-off and lets other
// exceptions through.
struct TooDeep {};

}  // namespace

void answer_json(Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  // By default dump throws on text that is not valid UTF-8; here such bytes become the replacement
  // character, so an answer still goes out.
  response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "application/json; charset=utf-8");
}

void answer_html(Response& response, int status, const std::string& page) {
  response.status = status;
  response.set_content(page, "text/html; charset=utf-8");
}

void answer_error(Response& response, int status, std::string_view text) {
  answer_json(response, status, {{"error", text}});
}

void answer_api_error(Response& response, int status, std::string_view type,
                      std::string_view message) {
  answer_json(response, status,
              {{"type", "error"}, {"error", {{"type", type}, {"message", message}}}});
}

// The closing slash is part of the match, so /api/agent alone or /api/agents gets the flat shape.
bool is_agent_path(std::string_view path) { return path.starts_with("/api/agent/"); }

void answer_refusal(Response& response, const Request& request, int status,
                    std::string_view api_type, std::string_view text) {
  if (is_agent_path(request.path)) {
    answer_api_error(response, status, api_type, text);
  } else {
    answer_error(response, status, text);
  }
}

void answer_body_too_large(Response& response, const Request& request) {
  if (is_agent_path(request.path)) {
    answer_api_error(response, 413, "request_too_large", "the request body is too large");
  } else {
    answer_error(response, 413, "the body is too large");
  }
}

std::optional<nlohmann::json> json_object(const std::string& body) {
  // The parser calls back as it opens each object and array, so the nesting is cut off before
  // it is built.
  const auto within_depth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if (depth > kMaxJsonDepth && (event == nlohmann::json::parse_event_t::object_start ||
                                  event == nlohmann::json::parse_event_t::array_start)) {
      // Returning false would merely drop this value and let the parser read on; throwing stops
      // it.
      throw TooDeep{};
    }
    return true;
  };
  try {
    // With exceptions switched off, malformed input gives a discarded value, which is no object
    // and so ends as nullopt, like a bare array or number.
    auto value = nlohmann::json::parse(body, within_depth, false);
    if (!value.is_object()) {
      return std::nullopt;
    }
    return value;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

}  // namespace service
