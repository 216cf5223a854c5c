#pragma once

#include <functional>
#include <memory>

namespace shell {

// A fixed set of threads for the host's asynchronous work, so that the main loop never waits.
// Tasks must not touch GTK or WebKit; they hand results back with post().
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();  // waits for queued tasks

  void run(std::function<void()> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
