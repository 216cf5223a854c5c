#include "http/server.h"

#include <sys/socket.h>

#include <cstdio>

#include "auth/auth_routes.h"
#include "http/answers.h"
#include "http/cors.h"
#include "http/rate_limit.h"
#include "proxy/agent_proxy.h"
#include "releases/release_routes.h"

namespace service {
namespace {

// Seconds an idle kept-alive connection holds its thread; a stopping service waits for them.
constexpr time_t kKeepAliveSeconds = 1;
constexpr std::size_t kKeepAliveRequests = 100;

bool is_agent_path(const std::string& path) { return path.starts_with("/api/agent/"); }

std::unique_ptr<httplib::Server> make_server(const Config& config) {
  if (config.uses_tls()) {
    return std::make_unique<httplib::SSLServer>(config.tls_cert_file.c_str(),
                                                config.tls_key_file.c_str());
  }
  return std::make_unique<httplib::Server>();
}

// Refuses what must not reach a route: too many requests from one address, preflights (which
// Cors answers), and bodies over the limit of their route, before they are read.
httplib::Server::HandlerResponse screen(const Config& config, RateLimiter& limiter,
                                        const Cors& cors, const httplib::Request& request,
                                        httplib::Response& response) {
  const bool agent = is_agent_path(request.path);
  if (!limiter.allow(request.remote_addr)) {
    response.set_header("Retry-After", "1");
    if (agent) {
      answer_api_error(response, 429, "rate_limit_error", "too many requests");
    } else {
      answer_error(response, 429, "too many requests");
    }
    return httplib::Server::HandlerResponse::Handled;
  }
  if (cors.apply(request, response)) {
    return httplib::Server::HandlerResponse::Handled;
  }

  const std::size_t limit = agent ? config.max_agent_body_bytes : kMaxRequestBodyBytes;
  const bool has_length = request.has_header("Content-Length");
  const bool too_large =
      has_length && request.get_header_value<std::uint64_t>("Content-Length") > limit;
  // A body without a length could only be measured by reading it.
  const bool unmeasured = !has_length && request.has_header("Transfer-Encoding") && !agent;
  if (too_large || unmeasured) {
    // The unread body would be taken for the next request.
    response.set_header("Connection", "close");
    if (agent) {
      answer_api_error(response, 413, "request_too_large", "the request body is too large");
    } else if (too_large) {
      answer_error(response, 413, "the body is too large");
    } else {
      answer_error(response, 411, "the body needs a Content-Length");
    }
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

Service::Service(const Config& config, Store& store, Keys keys)
    : config_(config), server_(make_server(config)), exchanges_(std::make_shared<Exchanges>()) {
  const int threads = config.threads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_keep_alive_timeout(kKeepAliveSeconds);
  server_->set_keep_alive_max_count(kKeepAliveRequests);
  server_->set_payload_max_length(config.max_agent_body_bytes);
  server_->set_tcp_nodelay(true);

  auto limiter =
      std::make_shared<RateLimiter>(config.rate_limit_per_second, config.rate_limit_burst);
  auto cors = std::make_shared<Cors>(config.allowed_origins);
  server_->set_pre_routing_handler(
      [&config, limiter, cors](const httplib::Request& request, httplib::Response& response) {
        return screen(config, *limiter, *cors, request, response);
      });
  server_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, const std::exception_ptr& error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& caught) {
          std::fprintf(stderr, "request failed: %s\n", loggable(caught.what()).c_str());
        } catch (...) {
          std::fprintf(stderr, "request failed\n");
        }
        answer_error(response, 500, "the service failed");
      });
  // The path only: queries and headers may hold sign-in ids and tokens.
  server_->set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::fprintf(stderr, "%s %s %d\n", loggable(request.method).c_str(),
                 loggable(request.path).c_str(), response.status);
  });

  add_auth_routes(*server_, AuthSettings{store, config.sign_in_lifetime, keys.sign_in_passphrase});
  add_release_routes(*server_, config.releases_dir);
  add_agent_proxy(*server_, ProxySettings{store, parse_upstream(config.upstream_url).value(),
                                          std::move(keys.upstream_key), exchanges_,
                                          static_cast<std::size_t>(config.threads)});
}

shell::Status Service::bind() {
  // The library listens with a backlog of 5; bursts of new connections need a deeper queue.
  int listening = -1;
  server_->set_socket_options([&listening](socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    listening = socket;
  });
  port_ = config_.port == 0
              ? server_->bind_to_any_port(config_.listen_address)
              : (server_->bind_to_port(config_.listen_address, config_.port) ? config_.port : -1);
  if (port_ <= 0 || listening < 0) {
    return shell::Status::failure("cannot listen on " + config_.listen_address + " port " +
                                  std::to_string(config_.port));
  }
  ::listen(listening, SOMAXCONN);
  return shell::success();
}

std::string Service::url() const {
  const bool v6 = config_.listen_address.find(':') != std::string::npos;
  return std::string(config_.uses_tls() ? "https" : "http") + "://" +
         (v6 ? "[" + config_.listen_address + "]" : config_.listen_address) + ":" +
         std::to_string(port_);
}

bool Service::run() { return server_->listen_after_bind(); }

void Service::stop() {
  // Answers still streaming would hold their threads, and so the server, until the model API
  // ends them.
  exchanges_->close();
  server_->stop();
}

}  // namespace service
