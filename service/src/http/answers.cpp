#include "http/answers.h"

#include <algorithm>

namespace service {

void answer_json(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "application/json; charset=utf-8");
}

void answer_html(httplib::Response& response, int status, const std::string& page) {
  response.status = status;
  response.set_content(page, "text/html; charset=utf-8");
}

void answer_error(httplib::Response& response, int status, std::string_view text) {
  answer_json(response, status, {{"error", text}});
}

void answer_api_error(httplib::Response& response, int status, std::string_view type,
                      std::string_view message) {
  answer_json(response, status,
              {{"type", "error"}, {"error", {{"type", type}, {"message", message}}}});
}

std::optional<nlohmann::json> json_object(const std::string& body) {
  auto value = nlohmann::json::parse(body, nullptr, false);
  if (!value.is_object()) {
    return std::nullopt;
  }
  return value;
}

std::string loggable(std::string_view text) {
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return line;
}

}  // namespace service
