/*
 * Opens connections to the upstream host, with or without TLS, and keeps finished ones for reuse.
 * A caller tries take_idle, falls back to open, runs an exchange with send, read_head and repeated
 * read_some, then returns the connection through keep once the answer is read whole. One template
 * serves both stream types behind the same interface. Idle connections sit in a vector from oldest
 * to newest, an order that eviction and reuse rely on. Nothing here locks, so a pool has to stay
 * on one thread.
 */
#include "proxy/upstream_pool.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "http/coroutines.h"
#include "http/peer_closed.h"

namespace service {
namespace {

using asio::ip::tcp;

// Set for the connect and again for the handshake, so the two may take 20 seconds together; the
// name lookup is not covered.
constexpr std::chrono::seconds kConnectDeadline{10};
constexpr std::chrono::seconds kWriteDeadline{60};
// The model API may think for minutes before its first piece, or between two.
constexpr std::chrono::seconds kReadDeadline{600};
// Kept connections older than this may have been closed by the model API; fewer are needed
// than at the busiest moment.
constexpr std::chrono::seconds kIdleLifetime{30};
constexpr std::size_t kMaxIdle = 64;

template <typename Stream>
class StreamConnection final : public UpstreamConnection {
 public:
  explicit StreamConnection(Stream stream) : stream_(std::move(stream)) {}

  // A new deadline applies just to directions with nothing pending, so setting it while read_head
  // waits leaves the reading's own deadline in place.
  awaitable<void> send(Request& request) override {
    lowest().expires_after(kWriteDeadline);
    co_await http::async_write(stream_, request, use_awaitable);
  }

  // The read may go past the head: body bytes that came along stay in buffer_, where read_some
  // finds them first.
  awaitable<void> read_head(Answer& answer) override {
    lowest().expires_after(kReadDeadline);
    co_await http::async_read_header(stream_, buffer_, answer, use_awaitable);
  }

  bool reusable() override {
    auto& socket = lowest().socket();
    boost::system::error_code error;
    // available() gives 0 for a closed peer as well as a quiet one, so peer_closed has to tell
    // them apart. Bytes left in buffer_ would be taken for the start of the next answer.
    return buffer_.size() == 0 && socket.available(error) == 0 && !error && !peer_closed(socket);
  }

  awaitable<void> read_some(Answer& answer) override {
    // Restarted on each call, so it limits the silence between pieces and not the length of the
    // whole answer.
    lowest().expires_after(kReadDeadline);
    const auto [error, bytes] = co_await http::async_read_some(stream_, buffer_, answer, kAsTuple);
    // A full piece buffer is the caller's to empty, not a failure.
    if (error && error != http::error::need_buffer) {
      throw boost::system::system_error(error);
    }
  }

 private:
  auto& lowest() { return beast::get_lowest_layer(stream_); }

  Stream stream_;
  beast::flat_buffer buffer_;
};

}  // namespace

UpstreamPool::UpstreamPool(Upstream upstream, std::shared_ptr<asio::ssl::context> tls)
    : upstream_(std::move(upstream)), tls_(std::move(tls)) {}

std::unique_ptr<UpstreamConnection> UpstreamPool::take_idle() {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(idle_, [&](const Idle& idle) { return now - idle.since > kIdleLifetime; });
  // The most recently kept goes first. One that is no longer reusable is destroyed as the loop
  // moves on, and null tells the caller to open a new one.
  while (!idle_.empty()) {
    auto connection = std::move(idle_.back().connection);
    idle_.pop_back();
    if (connection->reusable()) {
      return connection;
    }
  }
  return nullptr;
}

void UpstreamPool::keep(std::unique_ptr<UpstreamConnection> connection) {
  if (idle_.size() >= kMaxIdle) {
    idle_.erase(idle_.begin());
  }
  idle_.push_back({std::chrono::steady_clock::now(), std::move(connection)});
}

awaitable<tcp::resolver::results_type> UpstreamPool::addresses() const {
  tcp::resolver resolver(co_await asio::this_coro::executor);
  // An address needs no lookup, which would take a thread of the resolver's.
  boost::system::error_code not_an_address;
  const auto address = asio::ip::make_address(upstream_.host, not_an_address);
  if (!not_an_address) {
    // The numeric flags rule out a lookup, so this synchronous call does not wait on the network.
    co_return resolver.resolve(address.to_string(), upstream_.port,
                               tcp::resolver::numeric_host | tcp::resolver::numeric_service);
  }
  const auto [error, endpoints] =
      co_await resolver.async_resolve(upstream_.host, upstream_.port, kAsTuple);
  if (error) {
    throw UpstreamFailure(error.message());
  }
  co_return endpoints;
}

awaitable<std::unique_ptr<UpstreamConnection>> UpstreamPool::open() {
  const auto endpoints = co_await addresses();
  beast::tcp_stream plain(co_await asio::this_coro::executor);
  plain.expires_after(kConnectDeadline);
  const auto [connect_error, endpoint] = co_await plain.async_connect(endpoints, kAsTuple);
  if (connect_error) {
    throw UpstreamFailure(connect_error.message());
  }
  plain.socket().set_option(tcp::no_delay(true));
  if (tls_ == nullptr) {
    co_return std::make_unique<StreamConnection<beast::tcp_stream>>(std::move(plain));
  }

  beast::ssl_stream<beast::tcp_stream> secured(std::move(plain), *tls_);
  // Names the host in the handshake so that a server with several certificates can choose; it has
  // to be set before the handshake starts.
  SSL_set_tlsext_host_name(secured.native_handle(), upstream_.host.c_str());
  secured.set_verify_mode(asio::ssl::verify_peer);
  // Checking the chain alone would accept a valid certificate issued for another host.
  secured.set_verify_callback(asio::ssl::host_name_verification(upstream_.host));
  beast::get_lowest_layer(secured).expires_after(kConnectDeadline);
  const auto [handshake_error] =
      co_await secured.async_handshake(asio::ssl::stream_base::client, kAsTuple);
  if (handshake_error) {
    // Tells a rejected certificate from other handshake failures, so that the message names the
    // real cause.
    const long verified = SSL_get_verify_result(secured.native_handle());
    throw UpstreamFailure(verified == X509_V_OK
                              ? handshake_error.message()
                              : std::string("its certificate failed verification: ") +
                                    X509_verify_cert_error_string(verified));
  }
  co_return std::make_unique<StreamConnection<beast::ssl_stream<beast::tcp_stream>>>(
      std::move(secured));
}

}  // namespace service
