#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace service {

class BlockingWork;
class HeadChecks;
class Router;

// What a connection hands its requests to.
struct Handling {
  HeadChecks& checks;
  const Router& router;
  BlockingWork& blocking;
};

// Serves one client's connection, over TLS when `tls` is given, until the client closes it,
// misses a deadline or breaks the protocol, or the service stops.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              boost::asio::ssl::context* tls, Handling& handling);

}  // namespace service
