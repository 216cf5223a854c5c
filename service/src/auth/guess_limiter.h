#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace service {

// Makes an address that gave wrong passphrases wait before its next guess, longer after each:
// three slips are free, then the wait doubles from one second up to five minutes, and an hour
// without a wrong guess forgets them. The service refuses a guess that comes too early rather
// than holding its request, so the waiting costs it nothing. IPv6 addresses count by their /64
// network, which one host can fill at will; an IPv4 address written as IPv6 counts as itself.
class GuessLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // How long the address must still wait before it may guess; zero when it may guess now.
  std::chrono::seconds wait(const std::string& address, Clock::time_point now = Clock::now());
  void wrong(const std::string& address, Clock::time_point now = Clock::now());
  void right(const std::string& address);

  // How many addresses it keeps a count for.
  std::size_t tracked();

 private:
  struct Misses {
    int count = 0;
    Clock::time_point last;  // the last wrong guess
    Clock::time_point next_guess;
  };
  void forget_old(Clock::time_point now);

  std::mutex mutex_;
  std::unordered_map<std::string, Misses> misses_;
  Clock::time_point last_forgetting_;
};

}  // namespace service
