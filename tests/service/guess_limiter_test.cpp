/*
 * Checks how wrong guesses from an address lengthen the wait before its next one. The tests pass
 * every time in as an argument, counting from kStart, so no test sleeps. wrong() adds to an
 * address's count, right() clears it, and wait() tells the time left at a given moment.
 */
#include "auth/guess_limiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace service {
namespace {

using std::chrono::seconds;

constexpr auto kStart = GuessLimiter::Clock::time_point{} + std::chrono::hours(2);

// The waits after each of `count` wrong guesses, made as soon as each was allowed.
std::vector<long> waits_after_each(GuessLimiter& limiter, const std::string& address, int count) {
  std::vector<long> waits;
  auto now = kStart;
  for (int index = 0; index < count; ++index) {
    // Moves on by exactly the wait left, so each guess falls on the first moment it is allowed.
    now += limiter.wait(address, now);
    limiter.wrong(address, now);
    waits.push_back(static_cast<long>(limiter.wait(address, now).count()));
  }
  return waits;
}

// From the fourth on, wrong guess n costs 2^(n-4) seconds: the 12th costs 256, and the 13th, which
// would cost 512, is held to 300.
TEST(GuessLimiter, ThreeSlipsAreFreeThenTheWaitDoublesUpToFiveMinutes) {
  GuessLimiter limiter;
  EXPECT_EQ(waits_after_each(limiter, "192.0.2.1", 14),
            (std::vector<long>{0, 0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300}));
}

TEST(GuessLimiter, TellsTheWaitLeftInWholeSecondsRoundedUp) {
  GuessLimiter limiter;
  // Six wrong guesses cost 4 seconds. After 2.5 of them 1.5 are left, which is told as 2.
  for (int index = 0; index < 6; ++index) {
    limiter.wrong("192.0.2.1", kStart);
  }
  EXPECT_EQ(limiter.wait("192.0.2.1", kStart), seconds(4));
  EXPECT_EQ(limiter.wait("192.0.2.1", kStart + std::chrono::milliseconds(2500)), seconds(2));
  EXPECT_EQ(limiter.wait("192.0.2.1", kStart + seconds(4)), seconds(0));
}

TEST(GuessLimiter, ARightGuessOrAnHourWithoutAWrongOneForgetsTheSlips) {
  GuessLimiter limiter;
  for (const std::string address : {"192.0.2.1", "192.0.2.2"}) {
    for (int index = 0; index < 5; ++index) {
      limiter.wrong(address, kStart);
    }
  }
  limiter.right("192.0.2.1");
  EXPECT_EQ(limiter.wait("192.0.2.1", kStart), seconds(0));
  EXPECT_EQ(limiter.wait("192.0.2.2", kStart), seconds(2));
  const auto later = kStart + std::chrono::hours(1);
  EXPECT_EQ(limiter.wait("192.0.2.2", later), seconds(0));
  // The two-second wait ended long ago, so a zero wait alone doesn't show that the count is gone.
  // This guess does: as a sixth it would cost 4 seconds, as a first it costs nothing.
  limiter.wrong("192.0.2.2", later);
  EXPECT_EQ(limiter.wait("192.0.2.2", later), seconds(0));
}

TEST(GuessLimiter, CountsIpv6ByItsNetworkAndIpv4AsWrittenEitherWay) {
  struct Case {
    const char* wrong;
    const char* asked;
    long wait;
  };
  // Four wrong guesses are the fewest that cost a wait, so 1 means that both texts share a count
  // and 0 that they don't. The IPv6 pair that shares one agrees in its first four groups, 64 bits.
  for (const auto& [wrong, asked, wait] : {
           Case{"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", 1},
           Case{"2001:db8:1:2::1", "2001:db8:1:3::1", 0},
           Case{"::ffff:192.0.2.7", "192.0.2.7", 1},
           Case{"::ffff:192.0.2.7", "192.0.2.8", 0},
           Case{"192.0.2.7", "192.0.2.8", 0},
       }) {
    GuessLimiter limiter;
    for (int index = 0; index < 4; ++index) {
      limiter.wrong(wrong, kStart);
    }
    EXPECT_EQ(limiter.wait(asked, kStart).count(), wait) << wrong << " then " << asked;
  }
}

TEST(GuessLimiter, WhenFullOfRecentAddressesANewOneWaitsTheLongestWait) {
  GuessLimiter limiter;
  for (int client = 0; client < 100000; ++client) {
    // Spreads the number over three octets to make each address distinct: 65793 gives 10.1.1.1.
    limiter.wrong("10." + std::to_string(client >> 16) + "." + std::to_string((client >> 8) & 255) +
                      "." + std::to_string(client & 255),
                  kStart);
  }
  EXPECT_EQ(limiter.tracked(), 100000U);
  EXPECT_EQ(limiter.wait("192.0.2.1", kStart), seconds(300));
  // A known one goes on as before.
  EXPECT_EQ(limiter.wait("10.0.0.1", kStart), seconds(0));
  // An hour on, the old ones are forgotten to make room.
  const auto later = kStart + std::chrono::hours(1);
  EXPECT_EQ(limiter.wait("192.0.2.1", later), seconds(0));
  // Zero also shows that asking for a wait doesn't start tracking the address.
  EXPECT_EQ(limiter.tracked(), 0U);
}

}  // namespace
}  // namespace service
