/*
 * Looks up headers and parameters of a request already read. A parameter is sought in the target's
 * query first and in the body only when the query lacks it and the content type is a form's.
 */
#include "http/request.h"

#include <boost/url/params_view.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/parse_query.hpp>
#include <optional>

namespace service {
namespace {

// The value of `name` in a query or form text, "+" read as a space as forms write it.
std::optional<std::string> param_in(std::string_view text, std::string_view name) {
  const auto parsed = boost::urls::parse_query(text);
  if (!parsed) {
    // Malformed text counts as holding no parameter.
    return std::nullopt;
  }
  const boost::urls::params_view params(*parsed, boost::urls::encoding_opts(true));
  const auto found = params.find(name);
  if (found == params.end()) {
    return std::nullopt;
  }
  return (*found).value;
}

}  // namespace

std::string Request::get_header_value(std::string_view name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : std::string(found->value());
}

bool Request::has_header(std::string_view name) const { return headers.count(name) > 0; }

std::string Request::get_param_value(std::string_view name) const {
  const auto url = boost::urls::parse_origin_form(target);
  // Presence decides, not content: for target "/x?a=" and body "a=1", the value of "a" is "".
  if (auto value = url ? param_in(url->encoded_query(), name) : std::nullopt) {
    return *std::move(value);
  }
  const std::string_view content_type = headers[boost::beast::http::field::content_type];
  // Matching the start lets a suffix such as "; charset=utf-8" through.
  if (content_type.starts_with("application/x-www-form-urlencoded")) {
    return param_in(body, name).value_or("");
  }
  return {};
}

}  // namespace service
