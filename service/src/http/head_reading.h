#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <string_view>

#include "http/coroutines.h"

namespace service {

// Whether a head continues a field on a line of its own (obs-fold): the parser would join it
// to the field before, where a server in front may have read it otherwise.
bool has_folded_line(std::string_view head);

// Reads one request's head into the parser, as http::async_read_header does, and refuses a
// head with a folded line (http::error::bad_value), which only the head's own bytes show.
template <typename Stream>
awaitable<boost::system::error_code> read_head(Stream& stream, beast::flat_buffer& buffer,
                                               http::request_parser<http::empty_body>& parser) {
  constexpr std::size_t kReadBytes = 65536;
  for (;;) {
    if (buffer.size() > 0) {
      boost::system::error_code error;
      // The parser takes nothing until the whole head is in the buffer.
      const std::size_t used = parser.put(buffer.data(), error);
      const bool folded =
          !error && has_folded_line({static_cast<const char*>(buffer.data().data()), used});
      buffer.consume(used);
      if (error != http::error::need_more) {
        co_return folded ? http::error::bad_value : error;
      }
    }
    const std::size_t room = beast::read_size(buffer, kReadBytes);
    if (room == 0) {
      co_return http::error::buffer_overflow;
    }
    const auto [error, bytes] = co_await stream.async_read_some(buffer.prepare(room), kAsTuple);
    buffer.commit(bytes);
    if (error == asio::error::eof) {
      co_return parser.got_some() || buffer.size() > 0 ? http::error::partial_message
                                                       : http::error::end_of_stream;
    }
    if (error) {
      co_return error;
    }
  }
}

}  // namespace service
