#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// Bodies of requests other than the agent's are small JSON objects or forms.
constexpr std::size_t kMaxRequestBodyBytes = std::size_t{64} * 1024;

void answer_json(httplib::Response& response, int status, const nlohmann::json& body);
void answer_html(httplib::Response& response, int status, const std::string& page);
// {"error": text}
void answer_error(httplib::Response& response, int status, std::string_view text);
// The model API's own error form, which the agent's client reads and shows:
// {"type": "error", "error": {"type": type, "message": message}}
void answer_api_error(httplib::Response& response, int status, std::string_view type,
                      std::string_view message);

// The body as a JSON object, or none when it is anything else.
std::optional<nlohmann::json> json_object(const std::string& body);

// A text made safe for a one-line log: control characters become '?'.
std::string loggable(std::string_view text);

}  // namespace service
