/*
 * Keeps token buckets without a timer: allow refills a client's bucket from the time since its
 * last call, then takes a token if a whole one is there. One mutex covers the map.
 */
#include "http/rate_limit.h"

#include <algorithm>

namespace service {
namespace {

// Past this many clients, those whose buckets have refilled are forgotten.
constexpr std::size_t kMaxTrackedClients = 10000;

}  // namespace

RateLimiter::RateLimiter(double per_second, double burst)
    : per_second_(per_second), burst_(burst) {}

bool RateLimiter::allow(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= kMaxTrackedClients) {
    forget_full_buckets(now);
  }
  auto [found, added] = buckets_.try_emplace(client, Bucket{burst_, now});
  Bucket& bucket = found->second;
  const std::chrono::duration<double> elapsed = now - bucket.updated;
  // With per_second_ 0.5, a bucket left at 0.25 holds 1.25 two seconds later: one request passes
  // and 0.25 stays.
  bucket.tokens = std::min(burst_, bucket.tokens + elapsed.count() * per_second_);
  bucket.updated = now;
  if (bucket.tokens < 1) {
    return false;
  }
  bucket.tokens -= 1;
  return true;
}

std::size_t RateLimiter::tracked() {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

// Runs with mutex_ held by allow. A full bucket equals the one try_emplace would create, so
// dropping it changes no answer.
void RateLimiter::forget_full_buckets(Clock::time_point now) {
  std::erase_if(buckets_, [&](const auto& entry) {
    const std::chrono::duration<double> elapsed = now - entry.second.updated;
    return entry.second.tokens + elapsed.count() * per_second_ >= burst_;
  });
}

}  // namespace service
