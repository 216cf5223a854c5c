#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The names the service answers to: its loopback names and its listen address on its own
// port, and the names the operator gave (--server-name) on any port, as a proxy in front may
// use another. A request for any other name comes from a page that has rebound its own name
// to the service's address, and is refused.
class ServedNames {
 public:
  ServedNames(const std::vector<std::string>& server_names, const std::string& listen_address,
              bool tls, std::uint16_t port);

  // Whether a Host header names this service.
  [[nodiscard]] bool serves(std::string_view host) const;
  // Whether an Origin header names a page of this service: http or https, at a served name.
  [[nodiscard]] bool is_own_origin(std::string_view origin) const;

 private:
  [[nodiscard]] bool serves(std::string_view host, std::string_view port,
                            std::uint16_t default_port) const;

  std::vector<std::string> own_names_;  // on the service's own port
  std::vector<std::string> any_port_names_;
  std::uint16_t default_port_;
  std::uint16_t port_;
};

}  // namespace service
