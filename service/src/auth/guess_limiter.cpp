#include "auth/guess_limiter.h"

#include <algorithm>

#include "auth/client_network.h"

namespace service {
namespace {

using std::chrono::seconds;

constexpr int kFreeMisses = 3;
constexpr seconds kFirstWait{1};
constexpr seconds kLongestWait{300};
constexpr std::chrono::hours kForgetAfter{1};
// Past this many addresses, those forgotten by time are dropped; while it stays full, an address
// it has no count for waits the longest wait, since it cannot be counted.
constexpr std::size_t kMaxTrackedClients = 100000;

seconds wait_after(int misses) {
  seconds wait{0};
  for (int doubled = kFreeMisses; doubled < misses && wait < kLongestWait; ++doubled) {
    wait = wait == seconds{0} ? kFirstWait : wait * 2;
  }
  return std::min(wait, kLongestWait);
}

}  // namespace

seconds GuessLimiter::wait(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto found = misses_.find(client_network(address));
  if (found == misses_.end()) {
    if (misses_.size() >= kMaxTrackedClients) {
      forget_old(now);
    }
    return misses_.size() >= kMaxTrackedClients ? kLongestWait : seconds{0};
  }
  if (now - found->second.last >= kForgetAfter || now >= found->second.next_guess) {
    return seconds{0};
  }
  // Whole seconds, rounded up: a client that waits as long as it is told is not early.
  return std::chrono::ceil<seconds>(found->second.next_guess - now);
}

void GuessLimiter::wrong(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const std::string client = client_network(address);
  if (misses_.size() >= kMaxTrackedClients && !misses_.contains(client)) {
    forget_old(now);
    if (misses_.size() >= kMaxTrackedClients) {
      return;
    }
  }
  Misses& misses = misses_[client];
  if (now - misses.last >= kForgetAfter) {
    misses.count = 0;
  }
  ++misses.count;
  misses.last = now;
  misses.next_guess = now + wait_after(misses.count);
}

void GuessLimiter::right(const std::string& address) {
  std::lock_guard lock(mutex_);
  misses_.erase(client_network(address));
}

std::size_t GuessLimiter::tracked() {
  std::lock_guard lock(mutex_);
  return misses_.size();
}

// Once a minute at most: a full table is what an attack from many addresses looks like, and
// going through it on every request would be the attack's gain.
void GuessLimiter::forget_old(Clock::time_point now) {
  if (now - last_forgetting_ < std::chrono::minutes(1)) {
    return;
  }
  last_forgetting_ = now;
  std::erase_if(misses_,
                [&](const auto& entry) { return now - entry.second.last >= kForgetAfter; });
}

}  // namespace service
