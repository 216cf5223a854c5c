#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "store/store.h"

namespace service {

// Where the operator's model API lives: "scheme://host[:port][/path]".
struct Upstream {
  std::string origin;  // scheme://host[:port]
  std::string path;    // prefix of every forwarded path, without a trailing slash
};

// The upstream of a base URL; none when it is not an http or https URL.
std::optional<Upstream> parse_upstream(const std::string& base_url);

struct Exchange;

// The requests being forwarded, so that the service can end them all when it stops.
class Exchanges {
 public:
  // False once closed: the service is stopping and takes no new exchange.
  bool add(const std::shared_ptr<Exchange>& exchange);
  void remove(const std::shared_ptr<Exchange>& exchange);
  // Cancels every exchange under way and refuses new ones.
  void close();

 private:
  std::mutex mutex_;
  bool closed_ = false;
  std::set<std::shared_ptr<Exchange>> open_;
};

struct ProxySettings {
  Store& store;
  Upstream upstream;
  std::optional<std::string> upstream_key;
  std::shared_ptr<Exchanges> exchanges;
  // Connections to the upstream kept open at most; one per answer being forwarded.
  std::size_t connections;
};

// /api/agent/v1/…: the agent's model API requests, made with the account token. The token is
// checked and dropped, the operator's key put in its place, and the request forwarded to the
// upstream's /v1/…; the answer streams back as it arrives.
void add_agent_proxy(httplib::Server& server, const ProxySettings& settings);

}  // namespace service
