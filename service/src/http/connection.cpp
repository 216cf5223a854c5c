#include "http/connection.h"

#include <array>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/url/parse.hpp>
#include <cstdio>
#include <optional>

#include "http/answers.h"
#include "http/blocking_work.h"
#include "http/coroutines.h"
#include "http/framing.h"
#include "http/head_checks.h"
#include "http/head_reading.h"
#include "http/limits.h"
#include "http/peer_closed.h"
#include "http/router.h"
#include "log_text.h"

namespace service {
namespace {

using asio::ip::tcp;

// How often a client whose next request is already waiting is looked at for having gone.
constexpr std::chrono::milliseconds kGoneCheckInterval{250};
// What a refused client may still send while the service drops it.
constexpr std::size_t kMaxLingerBytes = std::size_t{8} << 20;

// Logged before the answer goes out, so that a client that has its answer finds it in the log,
// whichever event loop serves its next request.
void log_answer(const Request& request, int status) {
  // The path only: queries and headers may hold sign-in ids and tokens.
  std::fprintf(stderr, "%s %s %d\n", loggable(request.method).c_str(),
               loggable(request.path).c_str(), status);
}

// A head the parser refused, as opposed to one that did not arrive whole.
bool breaks_protocol(const boost::system::error_code& error) {
  return error.category() == make_error_code(http::error::bad_version).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

// Runs a route's handler; a failure is logged and answered 500.
void answer_safely(const Handler& handler, const Request& request, Response& response) {
  try {
    handler(request, response);
  } catch (const std::exception& caught) {
    std::fprintf(stderr, "request failed: %s\n", loggable(caught.what()).c_str());
    answer_error(response, 500, "the service failed");
  } catch (...) {
    std::fprintf(stderr, "request failed\n");
    answer_error(response, 500, "the service failed");
  }
}

// The request as the routes see it, from its parsed head; none when its target is no path
// and query.
std::optional<Request> request_of(http::request<http::empty_body>& head, std::string remote) {
  const auto target = boost::urls::parse_origin_form(head.target());
  if (!target) {
    return std::nullopt;
  }
  Request request;
  request.method = std::string(head.method_string());
  request.target = std::string(head.target());
  request.path = target->path();
  request.headers = std::move(static_cast<http::fields&>(head));
  request.remote_addr = std::move(remote);
  return request;
}

// Completes once the client has gone: its end of the connection is closed or broken. A
// request it sends meanwhile stays unread in the socket for after the answer.
awaitable<void> client_gone(tcp::socket& socket) {
  asio::steady_timer pause(socket.get_executor());
  for (;;) {
    auto [error] = co_await socket.async_wait(tcp::socket::wait_read, kAsTuple);
    if (error) {
      co_return;
    }
    if (peer_closed(socket)) {
      co_return;
    }
    // Readable but open: the client's next request. It stays readable, so look again later.
    pause.expires_after(kGoneCheckInterval);
    co_await pause.async_wait(use_awaitable);
  }
}

template <typename Stream>
class Connection {
 public:
  Connection(Stream& stream, std::string remote, Handling& handling)
      : stream_(stream),
        buffer_(std::size_t{kMaxHeadBytes} * 2),
        remote_(std::move(remote)),
        handling_(handling) {}

  awaitable<void> serve() {
    try {
      while (co_await serve_one()) {
      }
    } catch (const boost::system::system_error&) {
      // The client went, missed a deadline or the service stops: there is no one to answer.
    } catch (const std::exception& caught) {
      std::fprintf(stderr, "request failed: %s\n", loggable(caught.what()).c_str());
    }
  }

 private:
  class BodyReading;

  auto& lowest() { return beast::get_lowest_layer(stream_); }

  // Serves one request; false when the connection is to close after it.
  awaitable<bool> serve_one() {
    http::request_parser<http::empty_body> parser;
    parser.header_limit(kMaxHeadBytes);
    // Each route sets its own limit once the head is known.
    parser.body_limit(boost::none);
    lowest().expires_after(kHeadDeadline);
    const auto error = co_await read_head(stream_, buffer_, parser);
    if (error) {
      if (breaks_protocol(error)) {
        co_await refuse_head(error == http::error::header_limit ? 431 : 400);
      }
      co_return false;
    }

    auto& head = parser.get();
    const bool keep_alive = head.keep_alive();
    const bool expects_continue = beast::iequals(head[http::field::expect], "100-continue");
    const Framing framing = framing_of(parser);
    if (std::distance(head.begin(), head.end()) > static_cast<std::ptrdiff_t>(kMaxHeaderFields)) {
      co_await refuse_head(431);
      co_return false;
    }
    auto request = request_of(head, remote_);
    if (!request) {
      co_await refuse_head(400);
      co_return false;
    }

    Response response;
    const auto route = handling_.router.find(request->method, request->path);
    BodyReading body(*this, parser, route.body_limit, expects_continue);
    const bool refused_by_head = handling_.checks.settle(*request, framing, response);
    if (!refused_by_head) {
      if (route.handler != nullptr) {
        if (co_await admitted(route, *request, response) &&
            co_await body.read(*request, response)) {
          co_await handling_.blocking.run(
              [&] { answer_safely(*route.handler, *request, response); });
        }
      } else if (route.async_handler != nullptr) {
        co_await (*route.async_handler)(*request, response, body);
      } else {
        response.status = 404;
      }
    }

    // A body left unread would be taken for the next request, and so would whatever follows a
    // head that was refused (a preflight is answered, not refused).
    const bool stays_open =
        keep_alive && body.finished() && !(refused_by_head && response.status >= 400);
    if (response.deferred) {
      if (!co_await deliver(*request, response, stays_open)) {
        co_return false;
      }
    } else {
      log_answer(*request, response.status);
      co_await write_whole(response, request->method == "HEAD", stays_open);
    }
    if (!stays_open) {
      co_await close(!body.finished() || refused_by_head);
    }
    co_return stays_open;
  }

  // Whether the route takes the request by its head; when not, the response holds its answer.
  awaitable<bool> admitted(const Router::Route& route, const Request& request, Response& response) {
    if (route.admission == nullptr) {
      co_return true;
    }
    bool admits = false;
    co_await handling_.blocking.run([&] {
      answer_safely(
          [&](const Request& head, Response& answer) { admits = (*route.admission)(head, answer); },
          request, response);
    });
    co_return admits;
  }

  awaitable<void> write_whole(Response& response, bool head_only, bool keep_alive) {
    http::response<http::string_body> message;
    static_cast<http::fields&>(message) = std::move(response.headers);
    message.result(static_cast<unsigned>(response.status));
    message.body() = std::move(response.body);
    message.keep_alive(keep_alive);
    message.prepare_payload();
    lowest().expires_after(kWriteDeadline);
    if (head_only) {
      http::response_serializer<http::string_body> serializer(message);
      co_await http::async_write_header(stream_, serializer, use_awaitable);
    } else {
      co_await http::async_write(stream_, message, use_awaitable);
    }
  }

  // Answers with what comes from elsewhere, for as long as the client stays; false when the
  // client went or the answer could not be completed.
  awaitable<bool> deliver(const Request& request, Response& response, bool keep_alive) {
    using asio::experimental::awaitable_operators::operator||;
    lowest().expires_never();
    bool complete = false;
    co_await (relay_whole(request, response, keep_alive, complete) ||
              client_gone(lowest().socket()));
    co_return complete;
  }

  // The relay, ending normally even when it fails: the race with the client's going ends
  // only when one side completes.
  awaitable<void> relay_whole(const Request& request, Response& response, bool keep_alive,
                              bool& complete) {
    try {
      co_await relay(request, response, keep_alive);
      complete = true;
    } catch (const std::exception&) {
      // Cut off or cancelled: the connection closes with the answer incomplete.
    }
  }

  awaitable<void> relay(const Request& request, Response& response, bool keep_alive) {
    const auto deferred = std::move(response.deferred);
    if (!co_await deferred->head(response)) {
      log_answer(request, response.status);
      co_await write_whole(response, false, keep_alive);
      co_return;
    }
    http::response<http::empty_body> head;
    static_cast<http::fields&>(head) = std::move(response.headers);
    head.result(static_cast<unsigned>(response.status));
    head.keep_alive(keep_alive);
    head.chunked(true);
    http::response_serializer<http::empty_body> serializer(head);
    lowest().expires_after(kWriteDeadline);
    log_answer(request, response.status);
    co_await http::async_write_header(stream_, serializer, use_awaitable);
    for (;;) {
      const std::string_view piece = co_await deferred->next_piece();
      lowest().expires_after(kWriteDeadline);
      if (piece.empty()) {
        co_await asio::async_write(stream_, http::make_chunk_last(), use_awaitable);
        co_return;
      }
      co_await asio::async_write(stream_, http::make_chunk(asio::buffer(piece)), use_awaitable);
    }
  }

  // A head that breaks the protocol or the limits: answered, and the connection closed.
  awaitable<void> refuse_head(int status) {
    Response response;
    answer_error(response, status,
                 status == 431 ? "the request's head is too large" : "the request is not HTTP");
    co_await write_whole(response, false, false);
    std::fprintf(stderr, "- - %d\n", status);
    co_await close(true);
  }

  // Ends the connection. With a body still coming, what comes is read and dropped for a
  // moment first: closing with unread data resets the connection, and the client might lose
  // the answer before it has read it.
  awaitable<void> close(bool body_coming) {
    boost::system::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (body_coming) {
      lowest().expires_after(kLingerDeadline);
      std::array<char, 16384> sink{};
      for (std::size_t dropped = 0; dropped < kMaxLingerBytes;) {
        const auto [error, bytes] = co_await lowest().async_read_some(asio::buffer(sink), kAsTuple);
        if (error) {
          break;
        }
        dropped += bytes;
      }
    }
    lowest().close();
  }

  Stream& stream_;
  beast::flat_buffer buffer_;
  std::string remote_;
  Handling& handling_;
};

// Reads a request's body for its route, once: up to the route's limit, each read within its
// deadline.
template <typename Stream>
class Connection<Stream>::BodyReading final : public BodyReader {
 public:
  BodyReading(Connection& connection, http::request_parser<http::empty_body>& head,
              std::size_t limit, bool expects_continue)
      : connection_(connection),
        head_(head),
        limit_(limit),
        expects_continue_(expects_continue),
        finished_(head.is_done()) {}

  awaitable<bool> read(Request& request, Response& response) override {
    if (finished_) {
      co_return true;
    }
    if (expects_continue_) {
      http::response<http::empty_body> go_on(http::status::continue_, 11);
      connection_.lowest().expires_after(kWriteDeadline);
      co_await http::async_write(connection_.stream_, go_on, use_awaitable);
    }
    http::request_parser<http::string_body> parser(std::move(head_));
    parser.body_limit(limit_);
    while (!parser.is_done()) {
      connection_.lowest().expires_after(kReadDeadline);
      const auto [error, bytes] = co_await http::async_read_some(
          connection_.stream_, connection_.buffer_, parser, kAsTuple);
      // Past a limit: the route's, or the buffer's for one chunk's line.
      if (error == http::error::body_limit || error == http::error::buffer_overflow) {
        answer_body_too_large(response, request);
        co_return false;
      }
      if (breaks_protocol(error)) {
        answer_refusal(response, request, 400, "invalid_request_error",
                       "the request's body is not framed as its head says");
        co_return false;
      }
      if (error) {
        throw boost::system::system_error(error);
      }
    }
    request.body = std::move(parser.get().body());
    finished_ = true;
    co_return true;
  }

  [[nodiscard]] bool finished() const { return finished_; }

 private:
  Connection& connection_;
  http::request_parser<http::empty_body>& head_;
  std::size_t limit_;
  bool expects_continue_;
  bool finished_;
};

template <typename Stream>
awaitable<void> serve_stream(Stream stream, const std::string& remote, Handling& handling) {
  Connection<Stream> connection(stream, remote, handling);
  co_await connection.serve();
}

}  // namespace

awaitable<void> serve_connection(tcp::socket socket, asio::ssl::context* tls, Handling& handling) {
  boost::system::error_code error;
  const auto peer = socket.remote_endpoint(error);
  if (error) {
    co_return;
  }
  socket.set_option(tcp::no_delay(true), error);
  const std::string remote = peer.address().to_string();
  beast::tcp_stream tcp(std::move(socket));
  if (tls == nullptr) {
    co_await serve_stream(std::move(tcp), remote, handling);
    co_return;
  }
  beast::ssl_stream<beast::tcp_stream> secured(std::move(tcp), *tls);
  beast::get_lowest_layer(secured).expires_after(kHeadDeadline);
  const auto [handshake_error] =
      co_await secured.async_handshake(asio::ssl::stream_base::server, kAsTuple);
  if (!handshake_error) {
    co_await serve_stream(std::move(secured), remote, handling);
  }
}

}  // namespace service
