#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "config.h"
#include "http/blocking_work.h"
#include "http/connection.h"
#include "http/event_loops.h"
#include "http/head_checks.h"
#include "http/router.h"

namespace service {

// The listening socket and the connections it accepts, each handed to an event loop in turn
// and served with the configured limits and checks; requests reach the features only through
// `router`.
class Server {
 public:
  Server(const Config& config, EventLoops& loops, const Router& router, BlockingWork& blocking);

  // Binds the configured address and loads the TLS certificate; the failure text says why it
  // could not.
  common::Status bind();
  // The URL the service answers at, once bound.
  [[nodiscard]] std::string url() const;
  // Accepts connections once the loops run.
  void start();

 private:
  boost::asio::awaitable<void> accept_connections();

  const Config& config_;
  EventLoops& loops_;
  const Router& router_;
  BlockingWork& blocking_;
  std::unique_ptr<HeadChecks> checks_;
  std::optional<Handling> handling_;
  std::optional<boost::asio::ssl::context> tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
};

}  // namespace service
