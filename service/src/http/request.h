#pragma once

#include <boost/beast/http/fields.hpp>
#include <string>
#include <string_view>

namespace service {

// One request as the routes see it: its head as it came, its path percent-decoded, its body
// once read.
struct Request {
  std::string method;
  // The request target as it came: the path and query, percent-encoded.
  std::string target;
  std::string path;
  boost::beast::http::fields headers;
  std::string body;
  std::string remote_addr;

  // The first value of a header; "" when there is none.
  [[nodiscard]] std::string get_header_value(std::string_view name) const;
  [[nodiscard]] bool has_header(std::string_view name) const;
  // A parameter of the query, or else of a form body; "" when neither has it.
  [[nodiscard]] std::string get_param_value(std::string_view name) const;
};

}  // namespace service
