/*
 * Runs closures on a GLib thread pool. The pool carries plain pointers, so run puts the task on
 * the heap and run_task takes ownership and deletes it, even when it throws.
 */
#include "shell/bridge/worker_pool.h"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <utility>

namespace shell {

struct WorkerPool::Impl {
  GThreadPool* pool = nullptr;
};

namespace {
void run_task(gpointer data, gpointer /*user_data*/) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  // An exception must not leave this function, which GLib calls from its own thread code; it is
  // reported on standard error instead.
  try {
    (*task)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "worker task failed: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "worker task failed\n");
  }
}
}  // namespace

WorkerPool::WorkerPool(int threads) : impl_(std::make_unique<Impl>()) {
  impl_->pool = g_thread_pool_new(run_task, nullptr, threads, FALSE, nullptr);
}

// FALSE lets queued tasks still run, and TRUE waits for them, so what they use must live until
// this returns.
WorkerPool::~WorkerPool() { g_thread_pool_free(impl_->pool, FALSE, TRUE); }

void WorkerPool::run(std::function<void()> task) {
  g_thread_pool_push(impl_->pool, new std::function<void()>(std::move(task)), nullptr);
}

}  // namespace shell
