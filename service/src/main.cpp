// kestul-service: the product web service, for self-hosting and local use.
#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "auth/secrets.h"
#include "config.h"
#include "http/server.h"
#include "proxy/upstream.h"
#include "store/open_store.h"

namespace {

// A secret kept in a file (never on the command line, where ps shows it), without the white
// space around it; none for an empty file or no file named.
common::Result<std::optional<std::string>> read_secret_file(const std::string& path) {
  using Read = common::Result<std::optional<std::string>>;
  if (path.empty()) {
    return std::optional<std::string>{};
  }
  std::ifstream file(path);
  if (!file) {
    return Read::failure("cannot read " + path);
  }
  std::stringstream content;
  content << file.rdbuf();
  std::string secret = content.str();
  const auto first = secret.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    return std::optional<std::string>{};
  }
  secret = secret.substr(first, secret.find_last_not_of(" \t\r\n") - first + 1);
  return std::optional<std::string>{std::move(secret)};
}

// Each connection takes a descriptor, and each proxied request another; the soft limit is often
// 1024, far below what the service can hold.
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int fail(const std::string& text, int status) {
  std::fprintf(stderr, "kestul-service: %s\n", text.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  auto config = service::load_config(argc, argv);
  if (!config) {
    if (config.error().starts_with("usage:")) {
      std::fputs(config.error().c_str(), stdout);
      return 0;
    }
    return fail(config.error(), 2);
  }
  if (!service::parse_upstream(config->upstream_url)) {
    return fail("upstream-url must be an http or https URL: " + config->upstream_url, 2);
  }
  auto upstream_key = read_secret_file(config->upstream_key_file);
  if (!upstream_key) {
    return fail(upstream_key.error(), 2);
  }
  auto passphrase = read_secret_file(config->sign_in_passphrase_file);
  if (!passphrase) {
    return fail(passphrase.error(), 2);
  }
  if (!config->sign_in_passphrase_file.empty() && !*passphrase) {
    return fail(config->sign_in_passphrase_file + " holds no passphrase", 2);
  }
  if (auto ready = service::init_secrets(); !ready) {
    return fail(ready.error(), 1);
  }
  raise_descriptor_limit();

  // Every thread started from here on leaves SIGINT and SIGTERM to the one that waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto store = service::open_store(config->database, config->database_connections);
  if (!store) {
    return fail(store.error(), 1);
  }
  service::Service server(*config, **store,
                          service::Keys{std::move(*upstream_key), std::move(*passphrase)});
  if (auto bound = server.bind(); !bound) {
    return fail(bound.error(), 1);
  }

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    server.stop();
  });
  std::printf("listening %s\n", server.url().c_str());
  std::fflush(stdout);
  const bool served = server.run();
  // When serving ended by itself, wake the thread that waits for a signal.
  if (!served) {
    kill(getpid(), SIGTERM);
  }
  stopper.join();
  return served ? 0 : 1;
}
