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
// permission check and the page's generated command client read. Arguments are declared as
// "key: type" and the answer as a type, in TypeScript's notation, as the page sends and
// receives them in JSON.
struct CommandDeclaration {
  static constexpr std::size_t kMaxArguments = 4;
  std::string_view name;
  std::string_view permission;  // what the permission set must grant for the call to run
  Execution execution = Execution::main_thread;
  std::array<std::string_view, kMaxArguments> arguments{};  // what it reads, in order
  std::string_view answer = "void";  // a command that answers nothing answers JSON's null

  [[nodiscard]] bool declares(std::string_view key) const;
};

// The key of an argument's declaration "key: type".
constexpr std::string_view argument_key(std::string_view declared) {
  return declared.substr(0, declared.find(':'));
}

// The type of an argument's declaration "key: type"; unknown when it names none.
constexpr std::string_view argument_type(std::string_view declared) {
  const auto colon = declared.find(": ");
  return colon == std::string_view::npos ? "unknown" : declared.substr(colon + 2);
}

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
