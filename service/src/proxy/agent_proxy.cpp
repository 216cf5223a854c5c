#include "proxy/agent_proxy.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "auth/auth_routes.h"
#include "http/answers.h"
#include "pool.h"

namespace service {
namespace {

constexpr std::string_view kPrefix = "/api/agent";

// Headers of the agent's request that reach the upstream; its credentials never do.
constexpr std::array kForwardedRequestHeaders = {"Content-Type", "Accept", "anthropic-version",
                                                 "anthropic-beta", "User-Agent"};

// Headers of the upstream's answer that describe the connection, not the answer.
constexpr std::array kDroppedAnswerHeaders = {"Connection", "Keep-Alive", "Transfer-Encoding",
                                              "Content-Length", "Content-Encoding"};

// Pieces read from the upstream but not yet written to the agent; past this the upstream
// read waits for the agent.
constexpr std::size_t kMaxQueuedPieces = 256;

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// A connection to the model API, kept open from one request to the next: a TLS handshake with
// a distant model API costs more than everything else the proxy does.
struct UpstreamClient {
  explicit UpstreamClient(const std::string& origin) : client(origin) {
    client.set_keep_alive(true);
    client.set_connection_timeout(10);
    client.set_read_timeout(600);
    client.set_write_timeout(60);
  }

  httplib::Client client;
  // False once a request on it ended other than by reading its answer whole: the connection
  // is then in no state to carry another.
  bool clean = true;

  [[nodiscard]] bool usable() const { return clean; }
};

// One forwarded request: the upstream's answer passed from the thread that reads it to the
// server thread that writes it to the agent.
struct Exchange {
  explicit Exchange(Pool<UpstreamClient>::Lease leased) : upstream(std::move(leased)) {}

  Pool<UpstreamClient>::Lease upstream;
  std::mutex mutex;
  std::condition_variable changed;
  bool head_ready = false;
  int status = 0;
  httplib::Headers headers;
  std::deque<std::string> pieces;
  bool finished = false;
  bool cancelled = false;
  std::string failure;

  void cancel() {
    {
      std::lock_guard lock(mutex);
      cancelled = true;
    }
    changed.notify_all();
    upstream->client.stop();
  }
};

namespace {

void read_upstream(const std::shared_ptr<Exchange>& exchange, httplib::Request upstream_request) {
  Exchange& shared = *exchange;
  upstream_request.response_handler = [&shared](const httplib::Response& head) {
    std::lock_guard lock(shared.mutex);
    shared.status = head.status;
    shared.headers = head.headers;
    shared.head_ready = true;
    shared.changed.notify_all();
    return !shared.cancelled;
  };
  upstream_request.content_receiver = [&shared](const char* data, std::size_t size, std::uint64_t,
                                                std::uint64_t) {
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(
        lock, [&] { return shared.cancelled || shared.pieces.size() < kMaxQueuedPieces; });
    if (shared.cancelled) {
      return false;
    }
    shared.pieces.emplace_back(data, size);
    shared.changed.notify_all();
    return true;
  };
  httplib::Response answer;
  httplib::Error error = httplib::Error::Success;
  const bool sent = shared.upstream->client.send(upstream_request, answer, error);
  std::lock_guard lock(shared.mutex);
  if (!sent && !shared.cancelled) {
    shared.failure = httplib::to_string(error);
  }
  shared.upstream->clean = sent && !shared.cancelled;
  shared.finished = true;
  shared.changed.notify_all();
}

httplib::Request upstream_request(const httplib::Request& request, const ProxySettings& settings) {
  httplib::Request forwarded;
  forwarded.method = request.method;
  forwarded.path = settings.upstream.path + request.target.substr(kPrefix.size());
  for (const char* name : kForwardedRequestHeaders) {
    if (request.has_header(name)) {
      forwarded.set_header(name, request.get_header_value(name));
    }
  }
  forwarded.set_header("x-api-key", *settings.upstream_key);
  // The answer passes on byte for byte as it arrives, so it has to come uncompressed.
  forwarded.set_header("Accept-Encoding", "identity");
  forwarded.body = request.body;
  return forwarded;
}

// A "." or ".." segment could take the forwarded path out of /v1/ at the upstream, with the
// operator's key.
bool has_dot_segment(std::string_view path) {
  for (std::size_t start = 0; start != std::string_view::npos;) {
    const std::size_t end = path.find('/', start + 1);
    const std::string_view segment = path.substr(
        start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
    if (segment == "." || segment == "..") {
      return true;
    }
    start = end;
  }
  return false;
}

void forward(const ProxySettings& settings, Pool<UpstreamClient>& clients,
             const httplib::Request& request, httplib::Response& response) {
  if (has_dot_segment(request.path)) {
    answer_api_error(response, 404, "not_found_error", "no such model API path");
    return;
  }
  auto account = caller_account(settings.store, request);
  if (!account) {
    std::fprintf(stderr, "[store] %s\n", loggable(account.error()).c_str());
    answer_api_error(response, 500, "api_error", "the service's storage failed");
    return;
  }
  if (!*account) {
    answer_api_error(response, 401, "authentication_error",
                     "the account token is missing, unknown or revoked: sign in to kestul again");
    return;
  }
  if (!settings.upstream_key) {
    // Retrying cannot help until the operator acts.
    response.set_header("x-should-retry", "false");
    answer_api_error(response, 503, "api_error",
                     "this kestul service has no upstream API key: put the model API key in a "
                     "file and name it with upstream-key-file in the service's configuration");
    return;
  }

  // The library would compress a streamed answer for a client that accepts it, and its
  // compressor holds pieces back until it has enough: answers pass uncompressed. The request
  // object is the library's own, only handed over as const.
  const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");

  auto leased = clients.lease();
  if (!leased) {
    answer_api_error(response, 500, "api_error", leased.error());
    return;
  }
  auto exchange = std::make_shared<Exchange>(std::move(*leased));
  if (!settings.exchanges->add(exchange)) {
    answer_api_error(response, 503, "overloaded_error", "the service is stopping");
    return;
  }
  auto reader =
      std::make_shared<std::thread>(read_upstream, exchange, upstream_request(request, settings));
  {
    std::unique_lock lock(exchange->mutex);
    exchange->changed.wait(lock, [&] { return exchange->head_ready || exchange->finished; });
  }
  if (!exchange->head_ready) {
    reader->join();
    settings.exchanges->remove(exchange);
    std::fprintf(stderr, "[proxy] upstream unreachable: %s\n", exchange->failure.c_str());
    answer_api_error(response, 502, "api_error",
                     "the service could not reach the model API: " + exchange->failure);
    return;
  }

  response.status = exchange->status;
  std::string content_type = "application/octet-stream";
  for (const auto& [name, value] : exchange->headers) {
    if (same_name(name, "Content-Type")) {
      content_type = value;
    } else if (std::none_of(kDroppedAnswerHeaders.begin(), kDroppedAnswerHeaders.end(),
                            [&name = name](const char* drop) { return same_name(name, drop); })) {
      response.headers.emplace(name, value);
    }
  }
  response.set_chunked_content_provider(
      content_type,
      [exchange](std::size_t, httplib::DataSink& sink) {
        std::unique_lock lock(exchange->mutex);
        exchange->changed.wait(lock, [&] {
          return !exchange->pieces.empty() || exchange->finished || exchange->cancelled;
        });
        // Cancelled (the service is stopping) or failed in mid-answer: the connection is cut, so
        // that the agent sees the answer incomplete.
        if (exchange->cancelled || !exchange->failure.empty()) {
          return false;
        }
        if (!exchange->pieces.empty()) {
          const std::string piece = std::move(exchange->pieces.front());
          exchange->pieces.pop_front();
          lock.unlock();
          exchange->changed.notify_all();
          return sink.write(piece.data(), piece.size());
        }
        sink.done();
        return true;
      },
      [exchange, reader, exchanges = settings.exchanges](bool) {
        exchange->cancel();
        reader->join();
        exchanges->remove(exchange);
      });
}

}  // namespace

bool Exchanges::add(const std::shared_ptr<Exchange>& exchange) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    return false;
  }
  open_.insert(exchange);
  return true;
}

void Exchanges::remove(const std::shared_ptr<Exchange>& exchange) {
  std::lock_guard lock(mutex_);
  open_.erase(exchange);
}

void Exchanges::close() {
  std::set<std::shared_ptr<Exchange>> cancelled;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    cancelled = open_;
  }
  for (const auto& exchange : cancelled) {
    exchange->cancel();
  }
}

std::optional<Upstream> parse_upstream(const std::string& base_url) {
  const std::size_t scheme_end = base_url.find("://");
  if (scheme_end == std::string::npos) {
    return std::nullopt;
  }
  const std::string scheme = base_url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") {
    return std::nullopt;
  }
  const std::size_t path_start = base_url.find('/', scheme_end + 3);
  Upstream upstream{base_url.substr(0, path_start),
                    path_start == std::string::npos ? "" : base_url.substr(path_start)};
  if (upstream.origin.size() == scheme_end + 3) {
    return std::nullopt;
  }
  while (upstream.path.ends_with('/')) {
    upstream.path.pop_back();
  }
  return upstream;
}

void add_agent_proxy(httplib::Server& server, const ProxySettings& settings) {
  auto clients = std::make_shared<Pool<UpstreamClient>>(
      [origin = settings.upstream.origin] {
        return shell::Result<std::unique_ptr<UpstreamClient>>(
            std::make_unique<UpstreamClient>(origin));
      },
      settings.connections);
  const auto handler = [settings, clients](const httplib::Request& request,
                                           httplib::Response& response) {
    forward(settings, *clients, request, response);
  };
  server.Post(R"(/api/agent/v1/.*)", handler);
  server.Get(R"(/api/agent/v1/.*)", handler);
}

}  // namespace service
