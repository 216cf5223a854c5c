#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace service {

// A token bucket per client address: `burst` requests at once, refilled at `per_second`.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimiter(double per_second, double burst);

  // Whether the client may make one more request now.
  bool allow(const std::string& client, Clock::time_point now = Clock::now());

  // How many clients it keeps a bucket for.
  std::size_t tracked();

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  void forget_full_buckets(Clock::time_point now);

  double per_second_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace service
