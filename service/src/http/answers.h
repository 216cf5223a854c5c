#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"

namespace service {

void answer_json(Response& response, int status, const nlohmann::json& body);
void answer_html(Response& response, int status, const std::string& page);
// {"error": text}
void answer_error(Response& response, int status, std::string_view text);
// The model API's own error form, which the agent's client reads and shows:
// {"type": "error", "error": {"type": type, "message": message}}
void answer_api_error(Response& response, int status, std::string_view type,
                      std::string_view message);

// The agent's requests are answered in the model API's error form, whatever refuses them.
bool is_agent_path(std::string_view path);
// A refusal in the form of the request's path: the model API's form with `api_type` on the
// agent's paths, {"error": text} elsewhere.
void answer_refusal(Response& response, const Request& request, int status,
                    std::string_view api_type, std::string_view text);

// 413 for a body past its route's limit, in the form of the request's path.
void answer_body_too_large(Response& response, const Request& request);

// The body as a JSON object, or none when it is anything else or nests deeper than the
// service ever needs (deep nesting costs memory in proportion).
std::optional<nlohmann::json> json_object(const std::string& body);

}  // namespace service
