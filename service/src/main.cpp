// kestul-service: the product web service, for self-hosting and local use. Here it is put
// together: the store, the event loops and the threads for blocking work, the features' routes,
// and the server that hands requests to them.
#include <pthread.h>
#include <sys/resource.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

#include "auth/auth_routes.h"
#include "auth/secrets.h"
#include "auth/sign_in_sweeper.h"
#include "config.h"
#include "http/blocking_work.h"
#include "http/event_loops.h"
#include "http/router.h"
#include "http/server.h"
#include "proxy/agent_proxy.h"
#include "proxy/upstream.h"
#include "releases/release_routes.h"
#include "secret_file.h"
#include "store/open_store.h"

namespace {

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

int serve(int argc, char** argv) {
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
  auto upstream_key = service::read_secret_file(config->upstream_key_file);
  if (!upstream_key) {
    return fail(upstream_key.error(), 2);
  }
  auto passphrase = service::read_secret_file(config->sign_in_passphrase_file);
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
  // First, so that it goes last: the connections it still holds end with it, while everything
  // else is gone or held by them.
  service::EventLoops loops(config->threads);
  service::BlockingWork blocking(config->database_connections);
  service::Router router;
  service::add_auth_routes(
      router, service::AuthSettings{.store = **store,
                                    .sign_in_lifetime = config->sign_in_lifetime,
                                    .sign_ins_per_address = config->sign_ins_per_address,
                                    .passphrase = std::move(*passphrase)});
  service::add_release_routes(router, config->releases_dir);
  service::add_agent_proxy(
      router, service::ProxySettings{.store = **store,
                                     .blocking = blocking,
                                     .upstream = *service::parse_upstream(config->upstream_url),
                                     .upstream_key = std::move(*upstream_key),
                                     .max_body_bytes = config->max_agent_body_bytes,
                                     .requests_per_account = config->requests_per_account,
                                     .loops = loops.all()});
  service::Server server(*config, loops, router, blocking);
  if (auto bound = server.bind(); !bound) {
    return fail(bound.error(), 1);
  }
  server.start();
  boost::asio::co_spawn(loops.first(),
                        service::sweep_sign_ins(**store, config->sign_in_lifetime, blocking),
                        boost::asio::detached);

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    loops.stop();
  });
  std::printf("listening %s\n", server.url().c_str());
  std::fflush(stdout);
  loops.run();
  // The work under way ends before the routes it runs for.
  blocking.stop();
  stopper.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // What escapes is a fault of the program: it says so rather than ending unexplained.
  try {
    return serve(argc, argv);
  } catch (const std::exception& caught) {
    std::fprintf(stderr, "kestul-service: %s\n", caught.what());
  } catch (...) {
    std::fputs("kestul-service: stopped by an unknown exception\n", stderr);
  }
  return 1;
}
