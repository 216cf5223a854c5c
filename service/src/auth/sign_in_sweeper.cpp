#include "auth/sign_in_sweeper.h"

#include <algorithm>

#include "store/log_failure.h"

namespace service {
namespace {

constexpr std::chrono::seconds kLongestPause{60};

}  // namespace

SignInSweeper::SignInSweeper(Store& store, std::chrono::seconds lifetime)
    : store_(store),
      lifetime_(lifetime),
      thread_([this](const std::stop_token& stop) { run(stop); }) {}

void SignInSweeper::run(const std::stop_token& stop) {
  const auto pause = std::min(lifetime_, kLongestPause);
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait_for(lock, stop, pause, [] { return false; });
    if (stop.stop_requested()) {
      return;
    }
    const Millis lifetime = std::chrono::milliseconds(lifetime_).count();
    if (auto forgotten = store_.forget_sign_ins(now_ms() - lifetime); !forgotten) {
      log_store_failure(forgotten.error());
    }
  }
}

}  // namespace service
