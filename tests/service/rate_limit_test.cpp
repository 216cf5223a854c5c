#include "http/rate_limit.h"

#include <gtest/gtest.h>

namespace service {
namespace {

using std::chrono::milliseconds;

TEST(RateLimit, AllowsABurstThenRefillsAtTheRate) {
  RateLimiter limiter(10, 3);
  const auto start = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  for (int index = 0; index < 3; ++index) {
    EXPECT_TRUE(limiter.allow("a", start)) << index;
  }
  EXPECT_FALSE(limiter.allow("a", start));
  EXPECT_FALSE(limiter.allow("a", start + milliseconds(99)));
  EXPECT_TRUE(limiter.allow("a", start + milliseconds(101)));
  EXPECT_FALSE(limiter.allow("a", start + milliseconds(102)));
  // Refilling stops at the burst.
  const auto later = start + std::chrono::seconds(60);
  for (int index = 0; index < 3; ++index) {
    EXPECT_TRUE(limiter.allow("a", later)) << index;
  }
  EXPECT_FALSE(limiter.allow("a", later));
}

TEST(RateLimit, CountsEachClientApart) {
  RateLimiter limiter(1, 1);
  const auto now = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(limiter.allow("a", now));
  EXPECT_FALSE(limiter.allow("a", now));
  EXPECT_TRUE(limiter.allow("b", now));
}

TEST(RateLimit, ForgetsRefilledClientsWhenItTracksTooMany) {
  RateLimiter limiter(1, 2);
  const auto start = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  for (int client = 0; client < 10000; ++client) {
    limiter.allow(std::to_string(client), start);
  }
  EXPECT_EQ(limiter.tracked(), 10000U);
  // Still spending: kept.
  EXPECT_TRUE(limiter.allow("0", start));
  EXPECT_EQ(limiter.tracked(), 10000U);
  // Half a second on, client "0" (empty) is kept and every other (half full) too.
  EXPECT_FALSE(limiter.allow("0", start + milliseconds(500)));
  EXPECT_EQ(limiter.tracked(), 10000U);
  // Two seconds on every bucket is full again: all are dropped, and "0" starts afresh.
  EXPECT_TRUE(limiter.allow("0", start + std::chrono::seconds(2)));
  EXPECT_EQ(limiter.tracked(), 1U);
}

}  // namespace
}  // namespace service
