#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "shell/core/lifetime.h"

namespace shell {

// The host's one way off the main thread. Work runs on worker threads, made as work needs
// them, so blocking work (a keychain call, a model generation) never waits behind other work;
// its outcome comes back to the main loop through post(), and only while the pool lasts. The
// pool's owner destroys it first: the destructor waits for the work already handed over.
// Work must not touch GTK or WebKit.
class WorkerPool {
 public:
  // At most `max_threads` at once, when given: with one, work runs in the order it came.
  explicit WorkerPool(unsigned max_threads = 0);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  void run(std::function<void()> work);

  // Waits until the work handed over so far has run, for an owner whose work uses objects that
  // go before the pool does.
  void wait_idle();

  // Runs `work` on a worker, then `done` with its outcome on the main loop. Work whose outcome
  // is a Result also ends with one when it throws, so that `done` always runs.
  template <typename T>
  void run(std::function<T()> work, std::function<void(T)> done) {
    run([work = std::move(work), done = lifetime_.guard(std::move(done))]() mutable {
      hand_back([outcome = outcome_of(work), done = std::move(done)]() mutable {
        done(std::move(outcome));
      });
    });
  }

 private:
  template <typename T>
  static T outcome_of(std::function<T()>& work) {
    if constexpr (requires { T::failure(std::string()); }) {
      try {
        return work();
      } catch (const std::exception& error) {
        return T::failure(std::string("internal error: ") + error.what());
      }
    } else {
      return work();
    }
  }

  static void hand_back(std::function<void()> fn);
  static void run_work(void* data, void* pool);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Lifetime lifetime_;
};

}  // namespace shell
