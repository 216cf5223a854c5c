#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "proxy/upstream.h"

namespace service {

// Why the model API could not be reached, in words for the agent's user.
struct UpstreamFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One connection to the model API, plain or over TLS; each step has its deadline, and fails
// with boost::system::system_error.
class UpstreamConnection {
 public:
  using Answer = boost::beast::http::response_parser<boost::beast::http::buffer_body>;
  using Request = boost::beast::http::request<boost::beast::http::string_body>;

  UpstreamConnection() = default;
  UpstreamConnection(const UpstreamConnection&) = delete;
  UpstreamConnection& operator=(const UpstreamConnection&) = delete;
  virtual ~UpstreamConnection() = default;

  virtual boost::asio::awaitable<void> send(Request& request) = 0;
  virtual boost::asio::awaitable<void> read_head(Answer& answer) = 0;
  // Reads once, and puts what came of the body into the answer's buffer.
  virtual boost::asio::awaitable<void> read_some(Answer& answer) = 0;
  // Whether the connection can carry another request: between requests the model API has
  // nothing to send, so anything it sent, or its closing, ends the connection's use.
  [[nodiscard]] virtual bool reusable() = 0;
};

// The connections to the model API that one event loop keeps open from one request to the
// next: a TLS handshake with a distant model API costs more than everything else the proxy
// does. Used on its loop's thread only.
class UpstreamPool {
 public:
  // Without `tls`, over plain TCP.
  UpstreamPool(Upstream upstream, std::shared_ptr<boost::asio::ssl::context> tls);

  // A connection kept from an earlier request, or none.
  std::unique_ptr<UpstreamConnection> take_idle();
  // A new connection; throws UpstreamFailure.
  boost::asio::awaitable<std::unique_ptr<UpstreamConnection>> open();
  // Keeps a connection whose last answer was read whole, for a later request.
  void keep(std::unique_ptr<UpstreamConnection> connection);

 private:
  [[nodiscard]] boost::asio::awaitable<boost::asio::ip::tcp::resolver::results_type> addresses()
      const;

  struct Idle {
    std::chrono::steady_clock::time_point since;
    std::unique_ptr<UpstreamConnection> connection;
  };

  Upstream upstream_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  std::vector<Idle> idle_;
};

}  // namespace service
