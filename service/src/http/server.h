#pragma once

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>

#include "config.h"
#include "proxy/agent_proxy.h"
#include "store/store.h"

namespace service {

// The secrets the service reads from files at start.
struct Keys {
  std::optional<std::string> upstream_key;
  std::optional<std::string> sign_in_passphrase;
};

// The service's HTTP server with every route, limit and header in place.
class Service {
 public:
  Service(const Config& config, Store& store, Keys keys);

  // Binds the configured address; the failure text says why it could not.
  shell::Status bind();
  // The URL the service answers at, once bound.
  [[nodiscard]] std::string url() const;
  // Serves until stop() is called.
  bool run();
  void stop();

 private:
  const Config& config_;
  std::unique_ptr<httplib::Server> server_;
  std::shared_ptr<Exchanges> exchanges_;
  int port_ = 0;
};

}  // namespace service
