/*
 * Opens the listening socket, prepares TLS and the head checks, and spawns a coroutine for each
 * accepted connection. bind has to succeed before start, since the accept loop dereferences
 * handling_, and before url, which prints the bound port. Connections are given references into
 * the Server, so it has to stay in place while the loops run.
 */
#include "http/server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "http/coroutines.h"

namespace service {
namespace {

using asio::ip::tcp;

// How long accepting pauses when the process is out of file descriptors, so that the
// connections open can end and free some.
constexpr std::chrono::milliseconds kAcceptPause{100};

// These errors concern the whole process or system rather than the one connection being accepted.
bool out_of_resources(const boost::system::error_code& error) {
  using boost::system::errc::errc_t;
  return error == errc_t::too_many_files_open || error == errc_t::too_many_files_open_in_system ||
         error == errc_t::no_buffer_space || error == errc_t::not_enough_memory;
}

}  // namespace

Server::Server(const Config& config, EventLoops& loops, const Router& router,
               BlockingWork& blocking)
    : config_(config),
      loops_(loops),
      router_(router),
      blocking_(blocking),
      acceptor_(loops.first()) {}

common::Status Server::bind() {
  const auto failed = [this](const std::string& why) {
    return common::Status::failure("cannot listen on " + config_.listen_address + " port " +
                                   std::to_string(config_.port) + ": " + why);
  };
  // One error code runs through the steps below: each is skipped once an earlier one has failed,
  // and a single check reports the first failure.
  boost::system::error_code error;
  tcp::resolver resolver(loops_.first());
  const auto endpoints = resolver.resolve(config_.listen_address, std::to_string(config_.port),
                                          tcp::resolver::passive, error);
  if (error || endpoints.empty()) {
    return failed(error ? error.message() : "no such address");
  }
  // Only the first resolved address is listened on, even when a name has several.
  const tcp::endpoint endpoint = *endpoints.begin();
  acceptor_.open(endpoint.protocol(), error);
  if (!error) {
    // Lets a restarted service bind while connections of the previous run linger in TIME_WAIT.
    acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
  }
  if (!error) {
    acceptor_.bind(endpoint, error);
  }
  if (!error) {
    acceptor_.listen(tcp::acceptor::max_listen_connections, error);
  }
  if (error) {
    return failed(error.message());
  }
  // Read back from the socket: if the configured port is 0, the system picks one, and url and the
  // served names need the real number.
  port_ = acceptor_.local_endpoint().port();

  if (config_.uses_tls()) {
    try {
      tls_.emplace(asio::ssl::context::tls_server);
      tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
      // The certificate is loaded before the key, so OpenSSL can reject a key that does not belong
      // to it here rather than at the first handshake.
      tls_->use_certificate_chain_file(config_.tls_cert_file);
      tls_->use_private_key_file(config_.tls_key_file, asio::ssl::context::pem);
    } catch (const boost::system::system_error& caught) {
      return common::Status::failure("cannot use the TLS certificate " + config_.tls_cert_file +
                                     " with the key " + config_.tls_key_file + ": " +
                                     caught.what());
    }
  }
  // Built only now because the served names are compared with port_, and handling_ in turn needs
  // *checks_.
  checks_ = std::make_unique<HeadChecks>(
      config_,
      ServedNames(config_.server_names, config_.listen_address, config_.uses_tls(), port_));
  handling_.emplace(Handling{*checks_, router_, blocking_});
  return common::success();
}

std::string Server::url() const {
  const bool v6 = config_.listen_address.find(':') != std::string::npos;
  return std::string(config_.uses_tls() ? "https" : "http") + "://" +
         (v6 ? "[" + config_.listen_address + "]" : config_.listen_address) + ":" +
         std::to_string(port_);
}

void Server::start() { asio::co_spawn(loops_.first(), accept_connections(), asio::detached); }

asio::awaitable<void> Server::accept_connections() {
  asio::steady_timer pause(loops_.first());
  for (std::size_t next = 0;; ++next) {
    auto& loop = loops_.for_connection(next);
    // The socket is created on the chosen loop, the same one its coroutine is spawned on below,
    // while accepting itself stays on the first loop.
    auto [error, socket] = co_await acceptor_.async_accept(loop, kAsTuple);
    if (error == asio::error::operation_aborted) {
      // The pending accept was cancelled, as closing the acceptor does, so the loop ends.
      co_return;
    }
    if (error) {
      // Without the pause, accepting would fail again at once and spin; other errors are taken to
      // concern one connection, and the next accept follows directly.
      if (out_of_resources(error)) {
        pause.expires_after(kAcceptPause);
        co_await pause.async_wait(asio::use_awaitable);
      }
      continue;
    }
    asio::co_spawn(loop, serve_connection(std::move(socket), tls_ ? &*tls_ : nullptr, *handling_),
                   asio::detached);
  }
}

}  // namespace service
