#pragma once

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

namespace service {

// Why a request's body cannot be told apart from what follows it on the connection.
struct FramingFault {
  int status;
  std::string_view text;
};

// How a request's body comes, as its head announces it.
struct Framing {
  bool chunked = false;
  std::optional<std::uint64_t> content_length;
  // Set when the head frames its body in a way that a server in front of this one might read
  // otherwise: such a request is refused and its connection closed.
  std::optional<FramingFault> fault;
};

// The framing of a parsed head. Only a lone `chunked` is taken as a Transfer-Encoding (501 for
// a coding the service does not know, 400 for any other), and only one Content-Length.
Framing framing_of(const boost::beast::http::request_parser<boost::beast::http::empty_body>& head);

}  // namespace service
