/*
 * Judges from a parsed head whether the end of its body is beyond doubt. framing_of() takes length
 * and chunking as the parser read them, then looks at the raw fields for forms that another server
 * might read otherwise. A Transfer-Encoding fault takes precedence, and a repeated Content-Length
 * is looked for only without one.
 */
#include "http/framing.h"

#include <algorithm>
#include <array>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>

namespace service {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;

// The transfer codings registered for HTTP, of which the service decodes chunked alone.
constexpr std::array<std::string_view, 6> kKnownCodings = {"chunked", "compress",   "deflate",
                                                           "gzip",    "x-compress", "x-gzip"};

bool known_coding(std::string_view coding) {
  return std::any_of(kKnownCodings.begin(), kKnownCodings.end(),
                     [&](std::string_view known) { return beast::iequals(coding, known); });
}

std::optional<FramingFault> transfer_encoding_fault(const http::request<http::empty_body>& head) {
  const auto [first, last] = head.equal_range(http::field::transfer_encoding);
  if (first == last) {
    return std::nullopt;
  }
  if (head.version() < 11) {
    return FramingFault{400, "an HTTP/1.0 request has no Transfer-Encoding"};
  }
  // One field with this one value passes, in any letter case; "gzip, chunked" goes on to the loop
  // and ends as 400, since both codings are known.
  if (std::next(first) == last && beast::iequals(first->value(), "chunked")) {
    return std::nullopt;
  }
  for (auto field = first; field != last; ++field) {
    const http::opt_token_list codings{field->value()};
    // A malformed list ends the search with 400, whatever codings later fields name.
    if (!http::validate_list(codings)) {
      break;
    }
    // One unknown coding is enough: "br, chunked" gives 501.
    if (!std::all_of(codings.begin(), codings.end(), known_coding)) {
      return FramingFault{501, "the service decodes no Transfer-Encoding but chunked"};
    }
  }
  return FramingFault{400, "the body's Transfer-Encoding must be chunked alone"};
}

}  // namespace

Framing framing_of(const http::request_parser<http::empty_body>& head) {
  const auto& fields = head.get();
  Framing framing{.chunked = head.chunked(),
                  .content_length =
                      head.content_length() ? std::optional(*head.content_length()) : std::nullopt,
                  .fault = transfer_encoding_fault(fields)};
  // The parser takes a length given twice alike as one; a server in front may not.
  const auto [first, last] = fields.equal_range(http::field::content_length);
  // Catches both two fields of "5" and a single field "5, 5"; testing for an empty range first
  // keeps std::next and the dereference valid.
  if (!framing.fault && first != last &&
      (std::next(first) != last || first->value().find(',') != std::string_view::npos)) {
    framing.fault = FramingFault{400, "the request gives its Content-Length more than once"};
  }
  return framing;
}

}  // namespace service
