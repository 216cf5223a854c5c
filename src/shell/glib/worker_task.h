#pragma once

// Blocking work off the main loop, with its outcome handed back to it.

#include <gio/gio.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "shell/core/result.h"
#include "shell/glib/callbacks.h"
#include "shell/glib/holders.h"

namespace shell {
namespace worker_task_detail {

struct Job {
  std::function<Status()> work;
  std::function<void(Status)> done;
  Status outcome = Status::failure("not run");
};

inline void run_job(GTask* task, gpointer /*source*/, gpointer data,
                    GCancellable* /*cancellable*/) {
  auto& job = *static_cast<Job*>(data);
  try {
    job.outcome = job.work();
  } catch (const std::exception& error) {
    job.outcome = Status::failure(std::string("internal error: ") + error.what());
  } catch (...) {
    job.outcome = Status::failure("internal error");
  }
  g_task_return_boolean(task, TRUE);
}

inline void job_finished(GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
  guarded([&] {
    auto& job = *static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    job.done(std::move(job.outcome));
  });
}

}  // namespace worker_task_detail

// Runs blocking work on a GLib worker thread; `done` gets the outcome on the main loop of the
// calling thread. An exception thrown by the work becomes its failure.
inline void run_on_worker(std::function<Status()> work, std::function<void(Status)> done) {
  const auto task =
      Ref<GTask>::adopt(g_task_new(nullptr, nullptr, worker_task_detail::job_finished, nullptr));
  g_task_set_task_data(task.get(),
                       std::make_unique<worker_task_detail::Job>(
                           worker_task_detail::Job{std::move(work), std::move(done)})
                           .release(),
                       [](gpointer data) { delete static_cast<worker_task_detail::Job*>(data); });
  g_task_run_in_thread(task.get(), worker_task_detail::run_job);
}

}  // namespace shell
