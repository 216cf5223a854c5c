#include "proxy/agent_proxy.h"

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <cstdio>
#include <memory>

#include "auth/auth_routes.h"
#include "http/answers.h"
#include "http/coroutines.h"
#include "log_text.h"
#include "proxy/account_slots.h"
#include "proxy/forwarded_target.h"
#include "proxy/upstream_pool.h"

namespace service {
namespace {

// Headers of the agent's request that reach the upstream; its credentials never do.
constexpr std::array kForwardedRequestHeaders = {"Content-Type", "Accept", "anthropic-version",
                                                 "anthropic-beta", "User-Agent"};

// Headers of the upstream's answer that are about the connection rather than the answer, and
// cookies, which the upstream has no business setting at the service's name.
constexpr std::array kDroppedAnswerHeaders = {"Connection",
                                              "Keep-Alive",
                                              "Proxy-Connection",
                                              "Proxy-Authenticate",
                                              "Proxy-Authorization",
                                              "TE",
                                              "Trailer",
                                              "Transfer-Encoding",
                                              "Upgrade",
                                              "Content-Length",
                                              "Set-Cookie",
                                              "Set-Cookie2"};

constexpr std::uint32_t kMaxAnswerHeadBytes = 64 * 1024;
constexpr std::size_t kPieceBytes = std::size_t{16} * 1024;

// Whether a message's Connection header names `name` as a header of its hop only.
bool named_by_connection(const http::fields& headers, std::string_view name) {
  const auto [first, last] = headers.equal_range(http::field::connection);
  for (auto field = first; field != last; ++field) {
    for (const auto token : http::token_list(field->value())) {
      if (beast::iequals(token, name)) {
        return true;
      }
    }
  }
  return false;
}

// One agent's request forwarded: sent once its answer is wanted, its answer read piece by
// piece as the agent's connection takes them.
class Forwarding final : public DeferredAnswer {
 public:
  Forwarding(std::shared_ptr<UpstreamPool> pool, AccountSlots::Slot slot,
             UpstreamConnection::Request request)
      : pool_(std::move(pool)),
        slot_(std::move(slot)),
        request_(std::move(request)),
        piece_(kPieceBytes) {}

  awaitable<bool> head(Response& response) override {
    try {
      co_await send_and_read_head();
    } catch (const UpstreamFailure& failure) {
      unreachable(response, failure.what());
      co_return false;
    } catch (const boost::system::system_error& failure) {
      if (failure.code() == asio::error::operation_aborted) {
        throw;
      }
      unreachable(response, failure.code().message());
      co_return false;
    }
    const auto& head = answer_->get();
    response.status = static_cast<int>(head.result_int());
    for (const auto& field : head) {
      const auto name = field.name_string();
      if (std::none_of(kDroppedAnswerHeaders.begin(), kDroppedAnswerHeaders.end(),
                       [&](const char* dropped) { return beast::iequals(name, dropped); }) &&
          !named_by_connection(head, name)) {
        response.headers.insert(name, field.value());
      }
    }
    co_return true;
  }

  awaitable<std::string_view> next_piece() override {
    while (!answer_->is_done()) {
      auto& body = answer_->get().body();
      body.data = piece_.data();
      body.size = piece_.size();
      co_await connection_->read_some(*answer_);
      if (const std::size_t filled = piece_.size() - body.size; filled > 0) {
        co_return std::string_view(piece_.data(), filled);
      }
    }
    // Only a connection whose whole exchange is done can carry another's request: an answer
    // that came before its request was all sent leaves the rest of that request unread there.
    if (sent_ && answer_->get().keep_alive()) {
      pool_->keep(std::move(connection_));
    }
    co_return std::string_view();
  }

 private:
  // A kept connection that the model API has closed meanwhile fails before any byte of an
  // answer; the request then goes again, on a new connection.
  awaitable<void> send_and_read_head() {
    connection_ = pool_->take_idle();
    if (connection_) {
      try {
        co_await exchange_head();
        co_return;
      } catch (const boost::system::system_error& failure) {
        if (failure.code() == asio::error::operation_aborted || answered_ || answer_->got_some()) {
          throw;
        }
      }
    }
    connection_ = co_await pool_->open();
    co_await exchange_head();
  }

  // The model API may answer before it has taken the whole request, and stop reading it: its
  // answer is read while the request is still being sent, and the sending ends with it.
  awaitable<void> exchange_head() {
    sent_ = false;
    answered_ = false;
    const auto executor = co_await asio::this_coro::executor;
    // Whichever ends first (the reading, as the sending only waits once done) cancels the other.
    const auto [order, read_failure, send_failure] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, read_final_head(), asio::deferred),
            asio::co_spawn(executor, send_then_wait(), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), use_awaitable);
    if (read_failure) {
      std::rethrow_exception(read_failure);
    }
  }

  // Sends the request, then waits to be cancelled once the answer's head is in. A failed send
  // leaves the outcome to the reading: the model API may have answered and closed.
  awaitable<void> send_then_wait() {
    try {
      co_await connection_->send(request_);
      sent_ = true;
    } catch (const boost::system::system_error& failure) {
      if (failure.code() == asio::error::operation_aborted) {
        throw;
      }
    }
    asio::steady_timer never(co_await asio::this_coro::executor,
                             asio::steady_timer::time_point::max());
    co_await never.async_wait(use_awaitable);
  }

  // Interim answers (1xx) say nothing of the outcome: the final one follows them. 101 would
  // switch the connection to another protocol, which the proxy never asks for.
  awaitable<void> read_final_head() {
    for (;;) {
      answer_.emplace();
      answer_->header_limit(kMaxAnswerHeadBytes);
      // The answer streams through in pieces; only its head is held.
      answer_->body_limit(boost::none);
      co_await connection_->read_head(*answer_);
      answered_ = true;
      const unsigned status = answer_->get().result_int();
      if (status == 101) {
        throw UpstreamFailure("it switched protocols");
      }
      if (status >= 200) {
        co_return;
      }
    }
  }

  static void unreachable(Response& response, const std::string& why) {
    std::fprintf(stderr, "[proxy] upstream unreachable: %s\n", loggable(why).c_str());
    answer_api_error(response, 502, "api_error",
                     "the service could not reach the model API: " + why);
  }

  std::shared_ptr<UpstreamPool> pool_;
  AccountSlots::Slot slot_;
  UpstreamConnection::Request request_;
  std::unique_ptr<UpstreamConnection> connection_;
  std::optional<UpstreamConnection::Answer> answer_;
  // Whether the whole request went before its answer came.
  bool sent_ = false;
  // Whether any answer, interim or final, came on the connection.
  bool answered_ = false;
  std::vector<char> piece_;
};

class AgentProxy {
 public:
  explicit AgentProxy(ProxySettings settings)
      : settings_(std::move(settings)),
        slots_(std::make_shared<AccountSlots>(settings_.requests_per_account)) {
    std::shared_ptr<asio::ssl::context> tls;
    if (settings_.upstream.tls) {
      tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
      tls->set_default_verify_paths();
    }
    for (auto* loop : settings_.loops) {
      pools_.emplace_back(loop, std::make_shared<UpstreamPool>(settings_.upstream, tls));
    }
  }

  awaitable<void> handle(Request& request, Response& response, BodyReader& body) {
    if (request.method != "POST" && request.method != "GET") {
      response.set_header("Allow", "GET, POST");
      answer_api_error(response, 405, "invalid_request_error",
                       "the model API is asked with GET or POST");
      co_return;
    }
    auto target = forwarded_target(request.target, settings_.upstream.path);
    if (!target) {
      answer_api_error(response, 404, "not_found_error", "no such model API path");
      co_return;
    }
    auto account =
        co_await settings_.blocking.run([&] { return caller_account(settings_.store, request); });
    if (!account) {
      std::fprintf(stderr, "[store] %s\n", loggable(account.error()).c_str());
      answer_api_error(response, 500, "api_error", "the service's storage failed");
      co_return;
    }
    if (!*account) {
      answer_api_error(response, 401, "authentication_error",
                       "the account token is missing, unknown or revoked: sign in to kestul again");
      co_return;
    }
    if (!settings_.upstream_key) {
      // Retrying cannot help until the operator acts.
      response.set_header("x-should-retry", "false");
      answer_api_error(response, 503, "api_error",
                       "this kestul service has no upstream API key: put the model API key in a "
                       "file and name it with upstream-key-file in the service's configuration");
      co_return;
    }
    auto slot = slots_->take(**account);
    if (!slot) {
      response.set_header("Retry-After", "1");
      answer_api_error(response, 429, "rate_limit_error",
                       "this account has as many model API requests under way as it may");
      co_return;
    }
    if (!co_await body.read(request, response)) {
      co_return;
    }
    response.deferred = std::make_unique<Forwarding>(co_await pool_here(), std::move(*slot),
                                                     forwarded(request, *target));
  }

 private:
  UpstreamConnection::Request forwarded(Request& request, const std::string& target) const {
    UpstreamConnection::Request forwarded(http::string_to_verb(request.method), target, 11);
    forwarded.set(http::field::host, settings_.upstream.authority());
    for (const char* name : kForwardedRequestHeaders) {
      if (named_by_connection(request.headers, name)) {
        continue;
      }
      const auto [first, last] = request.headers.equal_range(name);
      for (auto field = first; field != last; ++field) {
        forwarded.insert(name, field->value());
      }
    }
    forwarded.set("x-api-key", *settings_.upstream_key);
    // The answer passes on byte for byte as it arrives, so it has to come uncompressed.
    forwarded.set(http::field::accept_encoding, "identity");
    forwarded.body() = std::move(request.body);
    forwarded.prepare_payload();
    return forwarded;
  }

  // The pool of the event loop this request came on.
  awaitable<std::shared_ptr<UpstreamPool>> pool_here() {
    const auto executor = co_await asio::this_coro::executor;
    const auto& loop = asio::query(executor, asio::execution::context);
    for (const auto& [pool_loop, pool] : pools_) {
      if (pool_loop == &loop) {
        co_return pool;
      }
    }
    throw std::logic_error("a request came on an event loop the proxy does not know");
  }

  ProxySettings settings_;
  std::shared_ptr<AccountSlots> slots_;
  std::vector<std::pair<const asio::execution_context*, std::shared_ptr<UpstreamPool>>> pools_;
};

}  // namespace

void add_agent_proxy(Router& router, ProxySettings settings) {
  const std::size_t max_body_bytes = settings.max_body_bytes;
  auto proxy = std::make_shared<AgentProxy>(std::move(settings));
  router.prefix("/api/agent/v1/", max_body_bytes,
                [proxy](Request& request, Response& response, BodyReader& body) {
                  return proxy->handle(request, response, body);
                });
}

}  // namespace service
