#pragma once

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "http/blocking_work.h"
#include "http/router.h"
#include "proxy/upstream.h"
#include "store/store.h"

namespace service {

struct ProxySettings {
  Store& store;
  BlockingWork& blocking;
  Upstream upstream;
  std::optional<std::string> upstream_key;
  std::size_t max_body_bytes;
  std::size_t requests_per_account;
  // The event loops the requests come on; each keeps its own connections to the model API.
  std::vector<boost::asio::io_context*> loops;
};

// /api/agent/v1/…: the agent's model API requests, made with the account token. The token is
// checked and dropped before the body is read, the operator's key put in its place, and the
// request forwarded to the upstream's /v1/…; the answer streams back as it arrives, and stops
// at the upstream when the agent goes.
void add_agent_proxy(Router& router, ProxySettings settings);

}  // namespace service
