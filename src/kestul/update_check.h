#pragma once

#include <stop_token>

#include "shell/core/worker_pool.h"
#include "shell/updater/updater.h"

namespace kestul {

// The update check of each start: one task off the main thread that looks for a newer release,
// installs it for the next start, and reports how it went on standard error, one line each
// "[updater] …". Nothing waits for it; the way out stops it where it is, which leaves the
// install tree whole.
class UpdateCheck {
 public:
  explicit UpdateCheck(shell::UpdaterSettings settings);
  UpdateCheck(const UpdateCheck&) = delete;
  UpdateCheck& operator=(const UpdateCheck&) = delete;
  ~UpdateCheck();

  void start();

 private:
  shell::UpdaterSettings settings_;
  std::stop_source stop_;
  shell::WorkerPool workers_;
};

}  // namespace kestul
