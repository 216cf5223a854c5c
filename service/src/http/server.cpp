#include "http/server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <thread>

#include "auth/auth_routes.h"
#include "auth/sign_in_sweeper.h"
#include "http/coroutines.h"
#include "proxy/agent_proxy.h"
#include "releases/release_routes.h"

namespace service {
namespace {

using asio::ip::tcp;

// How long accepting pauses when the process is out of file descriptors, so that the
// connections open can end and free some.
constexpr std::chrono::milliseconds kAcceptPause{100};

bool out_of_resources(const boost::system::error_code& error) {
  using boost::system::errc::errc_t;
  return error == errc_t::too_many_files_open || error == errc_t::too_many_files_open_in_system ||
         error == errc_t::no_buffer_space || error == errc_t::not_enough_memory;
}

std::vector<std::unique_ptr<asio::io_context>> make_loops(int count) {
  std::vector<std::unique_ptr<asio::io_context>> loops;
  loops.reserve(count);
  for (int index = 0; index < count; ++index) {
    // Each loop runs on one thread, which lets it skip locking.
    loops.push_back(std::make_unique<asio::io_context>(1));
  }
  return loops;
}

std::vector<asio::io_context*> pointers(
    const std::vector<std::unique_ptr<asio::io_context>>& loops) {
  std::vector<asio::io_context*> raw;
  raw.reserve(loops.size());
  for (const auto& loop : loops) {
    raw.push_back(loop.get());
  }
  return raw;
}

}  // namespace

Service::Service(const Config& config, Store& store, Keys keys)
    : config_(config),
      store_(store),
      loops_(make_loops(config.threads)),
      blocking_(config.database_connections),
      acceptor_(*loops_.front()) {
  add_auth_routes(router_, AuthSettings{.store = store,
                                        .sign_in_lifetime = config.sign_in_lifetime,
                                        .sign_ins_per_address = config.sign_ins_per_address,
                                        .passphrase = keys.sign_in_passphrase});
  add_release_routes(router_, config.releases_dir);
  add_agent_proxy(router_, ProxySettings{.store = store,
                                         .blocking = blocking_,
                                         .upstream = parse_upstream(config.upstream_url).value(),
                                         .upstream_key = std::move(keys.upstream_key),
                                         .max_body_bytes = config.max_agent_body_bytes,
                                         .requests_per_account = config.requests_per_account,
                                         .loops = pointers(loops_)});
}

Service::~Service() { blocking_.stop(); }

common::Status Service::bind() {
  const auto failed = [this](const std::string& why) {
    return common::Status::failure("cannot listen on " + config_.listen_address + " port " +
                                   std::to_string(config_.port) + ": " + why);
  };
  boost::system::error_code error;
  tcp::resolver resolver(*loops_.front());
  const auto endpoints = resolver.resolve(config_.listen_address, std::to_string(config_.port),
                                          tcp::resolver::passive, error);
  if (error || endpoints.empty()) {
    return failed(error ? error.message() : "no such address");
  }
  const tcp::endpoint endpoint = *endpoints.begin();
  acceptor_.open(endpoint.protocol(), error);
  if (!error) {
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
  port_ = acceptor_.local_endpoint().port();

  if (config_.uses_tls()) {
    try {
      tls_.emplace(asio::ssl::context::tls_server);
      tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
      tls_->use_certificate_chain_file(config_.tls_cert_file);
      tls_->use_private_key_file(config_.tls_key_file, asio::ssl::context::pem);
    } catch (const boost::system::system_error& caught) {
      return common::Status::failure("cannot use the TLS certificate " + config_.tls_cert_file +
                                     " with the key " + config_.tls_key_file + ": " +
                                     caught.what());
    }
  }
  checks_ = std::make_unique<HeadChecks>(
      config_,
      ServedNames(config_.server_names, config_.listen_address, config_.uses_tls(), port_));
  handling_.emplace(Handling{*checks_, router_, blocking_});
  return common::success();
}

std::string Service::url() const {
  const bool v6 = config_.listen_address.find(':') != std::string::npos;
  return std::string(config_.uses_tls() ? "https" : "http") + "://" +
         (v6 ? "[" + config_.listen_address + "]" : config_.listen_address) + ":" +
         std::to_string(port_);
}

bool Service::run() {
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy;
  for (const auto& loop : loops_) {
    busy.push_back(asio::make_work_guard(*loop));
  }
  asio::co_spawn(*loops_.front(), accept_connections(), asio::detached);
  asio::co_spawn(*loops_.front(), sweep_sign_ins(store_, config_.sign_in_lifetime, blocking_),
                 asio::detached);
  std::vector<std::thread> threads;
  for (std::size_t index = 1; index < loops_.size(); ++index) {
    threads.emplace_back([loop = loops_[index].get()] { loop->run(); });
  }
  loops_.front()->run();
  for (auto& thread : threads) {
    thread.join();
  }
  blocking_.stop();
  return true;
}

void Service::stop() {
  for (const auto& loop : loops_) {
    loop->stop();
  }
}

asio::awaitable<void> Service::accept_connections() {
  asio::steady_timer pause(*loops_.front());
  for (std::size_t next = 0;; ++next) {
    auto& loop = *loops_[next % loops_.size()];
    auto [error, socket] = co_await acceptor_.async_accept(loop, kAsTuple);
    if (error == asio::error::operation_aborted) {
      co_return;
    }
    if (error) {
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
