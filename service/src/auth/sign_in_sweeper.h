#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "store/store.h"

namespace service {

// Forgets expired sign-ins on a timer of its own, whether or not new ones open. An expired
// sign-in still answers "expired" for one more lifetime, then goes.
class SignInSweeper {
 public:
  SignInSweeper(Store& store, std::chrono::seconds lifetime);

 private:
  void run(const std::stop_token& stop);

  Store& store_;
  std::chrono::seconds lifetime_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  // Last, so that it starts once the rest is in place and is stopped and joined first.
  std::jthread thread_;
};

}  // namespace service
