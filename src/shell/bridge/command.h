#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "shell/bridge/answer.h"
#include "shell/bridge/args.h"
#include "shell/bridge/responder.h"

namespace shell {

// Where a command runs: on the main thread to completion, on a worker (never blocking the main
// loop), or on the main thread answering later through its responder.
enum class Execution { main_thread, worker, deferred };

// A command as its facility declares it, beside its handler: what the dispatcher, the
// permission check and the page's generated command client read.
struct CommandDeclaration {
  static constexpr std::size_t kMaxArguments = 4;
  std::string_view name;
  std::string_view permission;  // what the permission set must grant for the call to run
  Execution execution = Execution::main_thread;
  std::array<std::string_view, kMaxArguments> arguments{};  // the keys it reads, in order

  [[nodiscard]] bool declares(std::string_view key) const;
};

using SyncHandler = std::function<Answer(const Args&)>;
using DeferredHandler = std::function<void(const Args&, Responder)>;

struct Command {
  CommandDeclaration declaration;
  SyncHandler run;               // main_thread and worker
  DeferredHandler run_deferred;  // deferred
};

// Runs a command's body: argument errors and anything else it throws become its rejection.
Answer answer_guarded(const std::function<Answer()>& body);

}  // namespace shell
