/*
 * Sleeps, has the store forget old sign-ins through `blocking`, and starts over; a store failure
 * is logged and the next round tries again.
 */
#include "auth/sign_in_sweeper.h"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "store/log_failure.h"

namespace service {
namespace {

constexpr std::chrono::seconds kLongestPause{60};

}  // namespace

awaitable<void> sweep_sign_ins(Store& store, std::chrono::seconds lifetime,
                               BlockingWork& blocking) {
  // A lifetime of 600 s is swept every 60 s, one of 20 s every 20 s.
  const auto pause = std::min(lifetime, kLongestPause);
  const Millis lifetime_ms = std::chrono::milliseconds(lifetime).count();
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (true) {
    timer.expires_after(pause);
    // The wait returns its error as a value, so a cancelled timer ends the coroutine without an
    // exception.
    if (const auto [error] = co_await timer.async_wait(kAsTuple); error) {
      co_return;
    }
    const Millis expired_before = now_ms() - lifetime_ms;
    if (auto forgotten = co_await blocking.run(
            [&store, expired_before] { return store.forget_sign_ins(expired_before); });
        !forgotten) {
      log_store_failure(forgotten.error());
    }
  }
}

}  // namespace service
