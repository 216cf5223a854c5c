/*
 * Keeps the commands by name and fills them in two steps: declare enters a command without a
 * handler, then handle attaches one, so declaring has to come first. Until the second step, find
 * treats the command as absent.
 */
#include "shell/bridge/command_table.h"

#include <stdexcept>
#include <utility>

namespace shell {

void CommandTable::declare(std::span<const CommandDeclaration> declarations) {
  for (const CommandDeclaration& declaration : declarations) {
    // The map's key is a copy, but the stored declaration still views the caller's text, which
    // must outlive the table.
    if (!commands_.emplace(std::string(declaration.name), Command{declaration, {}, {}}).second) {
      throw std::logic_error("command `" + std::string(declaration.name) + "` declared twice");
    }
  }
}

Command& CommandTable::declared(std::string_view name, bool deferred) {
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    throw std::logic_error("a handler for `" + std::string(name) + "`, which no facility declares");
  }
  // Main-thread and worker commands share one handler type, so the check separates just deferred
  // from not deferred.
  if ((found->second.declaration.execution == Execution::deferred) != deferred) {
    throw std::logic_error("the handler of `" + std::string(name) +
                           "` is not of the kind its declaration names");
  }
  return found->second;
}

void CommandTable::handle(std::string_view name, SyncHandler run) {
  declared(name, false).run = std::move(run);
}

void CommandTable::handle(std::string_view name, DeferredHandler run) {
  declared(name, true).run_deferred = std::move(run);
}

const Command* CommandTable::find(std::string_view name) const {
  auto found = commands_.find(name);
  // Without this test a caller could be handed a command whose function is empty, and calling that
  // throws.
  if (found == commands_.end() || (!found->second.run && !found->second.run_deferred)) {
    return nullptr;
  }
  return &found->second;
}

// The result is sorted by name, the order of the map, not by order of declaration.
std::vector<CommandDeclaration> CommandTable::declarations() const {
  std::vector<CommandDeclaration> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) {
    out.push_back(command.declaration);
  }
  return out;
}

}  // namespace shell
