#pragma once

#include <functional>
#include <string_view>

#include "shell/bridge/command_table.h"
#include "shell/bridge/permissions.h"
#include "shell/core/worker_pool.h"

namespace shell {

// Turns one message from the page into one command call. The reply is called exactly once,
// on the main thread, with the answer or the rejection text; malformed messages and calls
// the permission set does not grant are refused before any handler runs.
class Dispatcher {
 public:
  using Reply = std::function<void(Answer)>;
  // Far above any real call (a full thread of long answers is tens of megabytes), low enough
  // that a runaway page cannot make the host parse gigabytes.
  static constexpr std::size_t kMaxMessageBytes = std::size_t{256} * 1024 * 1024;

  Dispatcher(const CommandTable& table, const PermissionSet& permissions, WorkerPool& workers)
      : table_(table), permissions_(permissions), workers_(workers) {}

  // Main thread only.
  void dispatch(std::string_view message, Reply reply);

 private:
  const CommandTable& table_;
  const PermissionSet& permissions_;
  WorkerPool& workers_;
};

}  // namespace shell
