#include "shell/core/worker_pool.h"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <utility>

#include "shell/glib/callbacks.h"

namespace shell {

struct WorkerPool::Impl {
  GThreadPool* pool = nullptr;
};

namespace {

void run_work(gpointer data, gpointer /*user_data*/) {
  const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
  try {
    (*work)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "worker task failed: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "worker task failed\n");
  }
}

}  // namespace

WorkerPool::WorkerPool(unsigned max_threads) : impl_(std::make_unique<Impl>()) {
  // Without a limit, GLib keeps idle threads for the next work and ends them after a while.
  impl_->pool = g_thread_pool_new(
      run_work, nullptr, max_threads == 0 ? -1 : static_cast<gint>(max_threads), FALSE, nullptr);
}

WorkerPool::~WorkerPool() { g_thread_pool_free(impl_->pool, FALSE, TRUE); }

void WorkerPool::run(std::function<void()> work) {
  g_thread_pool_push(impl_->pool,
                     std::make_unique<std::function<void()>>(std::move(work)).release(), nullptr);
}

void WorkerPool::hand_back(std::function<void()> fn) { post(std::move(fn)); }

}  // namespace shell
