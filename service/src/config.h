#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace service {

// The service's settings: defaults, then the JSON file named by --config, then the other flags.
struct Config {
  std::string listen_address = "127.0.0.1";
  int port = 8787;
  // A SQLite file, or a PostgreSQL connection string ("postgresql://…" or "key=value …").
  std::string database = "kestul-service.db";
  std::string upstream_url = "https://api.anthropic.com";
  // Holds the operator's key for the upstream model API; empty or absent: no key.
  std::string upstream_key_file;
  // Holds the passphrase the sign-in page asks for; required off the loopback interface.
  std::string sign_in_passphrase_file;
  std::string releases_dir;
  std::vector<std::string> allowed_origins = {"app://localhost"};
  // Names besides the loopback ones and the listen address that requests may ask for.
  std::vector<std::string> server_names;
  std::string tls_cert_file;
  std::string tls_key_file;
  // The event loops that serve every connection: one per core the service may run on.
  int threads = cores();
  // Connections to the database, each with a thread of its own for the requests' blocking
  // work (the database, release files).
  std::size_t database_connections = 4;
  // Model API requests that one account may have under way at once.
  std::size_t requests_per_account = 16;
  std::chrono::seconds sign_in_lifetime{600};
  // Pending sign-ins that one client address (an IPv6 one by its /64) may hold at once.
  std::int64_t sign_ins_per_address = 100;
  double rate_limit_per_second = 100;
  double rate_limit_burst = 1000;
  std::size_t max_agent_body_bytes = std::size_t{32} << 20;

  [[nodiscard]] bool uses_tls() const { return !tls_cert_file.empty(); }

  // The cores this process may run on.
  static int cores();
};

// Reads the configuration from the command line (and the file it names). The failure text
// says what is wrong; --help yields the usage text as a failure too, beginning "usage:".
common::Result<Config> load_config(int argc, char** argv);

// Whether a listen address keeps the service to this machine.
bool is_loopback(const std::string& address);

}  // namespace service
