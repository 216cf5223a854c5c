/*
 * Runs functions on a GLib thread pool and counts those not yet finished. run() raises the count
 * and pushes the function; run_work() runs it on a worker and lowers the count, waking wait_idle()
 * at zero. The mutex guards the count.
 */
#include "shell/core/worker_pool.h"

#include <glib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

#include "shell/glib/callbacks.h"

namespace shell {

struct WorkerPool::Impl {
  GThreadPool* pool = nullptr;
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t unfinished = 0;  // handed over and not yet run to its end
};

void WorkerPool::run_work(void* data, void* pool_data) {
  auto* pool = static_cast<Impl*>(pool_data);
  {
    // The block frees the function and its captures before the count drops, so wait_idle() cannot
    // return while they still exist.
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
    try {
      (*work)();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "worker task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "worker task failed\n");
    }
  }
  const std::lock_guard lock(pool->mutex);
  if (--pool->unfinished == 0) {
    pool->idle.notify_all();
  }
}

WorkerPool::WorkerPool(unsigned max_threads) : impl_(std::make_unique<Impl>()) {
  // Without a limit, GLib keeps idle threads for the next work and ends them after a while.
  impl_->pool =
      g_thread_pool_new(run_work, impl_.get(),
                        max_threads == 0 ? -1 : static_cast<gint>(max_threads), FALSE, nullptr);
}

// Queued work is run, not dropped, and waited for; impl_ and lifetime_ go only afterwards.
WorkerPool::~WorkerPool() { g_thread_pool_free(impl_->pool, FALSE, TRUE); }

void WorkerPool::run(std::function<void()> work) {
  {
    const std::lock_guard lock(impl_->mutex);
    // Counted before the push: a quick worker could otherwise take the unsigned count below zero.
    ++impl_->unfinished;
  }
  g_thread_pool_push(impl_->pool,
                     std::make_unique<std::function<void()>>(std::move(work)).release(), nullptr);
}

void WorkerPool::wait_idle() {
  std::unique_lock lock(impl_->mutex);
  impl_->idle.wait(lock, [this] { return impl_->unfinished == 0; });
}

void WorkerPool::hand_back(std::function<void()> fn) { post(std::move(fn)); }

}  // namespace shell
