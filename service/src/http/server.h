#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "http/blocking_work.h"
#include "http/connection.h"
#include "http/head_checks.h"
#include "http/router.h"
#include "store/store.h"

namespace service {

// The secrets the service reads from files at start.
struct Keys {
  std::optional<std::string> upstream_key;
  std::optional<std::string> sign_in_passphrase;
};

// The service's HTTP server with every route, limit and header in place: `threads` event
// loops, each serving the connections it was handed, the first also forgetting expired
// sign-ins on its timer, and the threads for blocking work.
class Service {
 public:
  Service(const Config& config, Store& store, Keys keys);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  ~Service();

  // Binds the configured address and loads the TLS certificate; the failure text says why it
  // could not.
  common::Status bind();
  // The URL the service answers at, once bound.
  [[nodiscard]] std::string url() const;
  // Serves until stop() is called; false when it could not.
  bool run();
  // Ends serving, from any thread: connections are closed, answers under way cut.
  void stop();

 private:
  boost::asio::awaitable<void> accept_connections();

  const Config& config_;
  Store& store_;
  // First, so that it goes last: the connections it still holds end with it, while every
  // other member is gone or held by them.
  std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
  BlockingWork blocking_;
  Router router_;
  std::unique_ptr<HeadChecks> checks_;
  std::optional<Handling> handling_;
  std::optional<boost::asio::ssl::context> tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
};

}  // namespace service
