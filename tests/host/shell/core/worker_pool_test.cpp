#include "shell/core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, WithOneThreadRunsWorkInTheOrderItCame) {
  std::mutex guard;
  std::vector<int> finished;
  {
    shell::WorkerPool pool(1);
    // Earlier work takes longer: on threads of their own, later work would finish first.
    for (int i = 0; i < 8; ++i) {
      pool.run([i, &guard, &finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(8 - i));
        const std::lock_guard lock(guard);
        finished.push_back(i);
      });
    }
  }  // waits for the work
  EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(WorkerPool, WaitsUntilTheWorkHandedOverHasRunAndRunsLaterWork) {
  shell::WorkerPool pool;
  std::atomic<int> finished = 0;
  for (int i = 0; i < 4; ++i) {
    pool.run([&finished] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    });
  }
  pool.wait_idle();
  EXPECT_EQ(finished, 4);
  pool.wait_idle();  // nothing under way: returns at once
  pool.run([&finished] { ++finished; });
  pool.wait_idle();
  EXPECT_EQ(finished, 5);
}

}  // namespace
