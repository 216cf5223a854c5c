#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace service {

struct Response;

// An answer that comes from elsewhere while the client waits: its head first, then its body in
// pieces as they arrive. The client's connection is watched meanwhile; when the client goes,
// the awaited step is cancelled.
class DeferredAnswer {
 public:
  DeferredAnswer() = default;
  DeferredAnswer(const DeferredAnswer&) = delete;
  DeferredAnswer& operator=(const DeferredAnswer&) = delete;
  virtual ~DeferredAnswer() = default;

  // Sets the response's status and headers, and says whether its body follows in pieces; when
  // not, the response is complete as it stands (a refusal, say).
  virtual boost::asio::awaitable<bool> head(Response& response) = 0;
  // The next piece of the body, valid until the next call; empty once the body is complete.
  // Throws when it cannot be completed: the connection is then cut, so that the client sees
  // the body incomplete.
  virtual boost::asio::awaitable<std::string_view> next_piece() = 0;
};

// The answer a route gives: a status, headers and a whole body, or an answer to come.
struct Response {
  int status = 200;
  boost::beast::http::fields headers;
  std::string body;
  std::unique_ptr<DeferredAnswer> deferred;

  void set_header(std::string_view name, std::string_view value) { headers.set(name, value); }
  void set_content(std::string content, std::string_view content_type) {
    body = std::move(content);
    headers.set(boost::beast::http::field::content_type, content_type);
  }
};

}  // namespace service
