#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/command.h"

namespace shell {

// The one table of everything the page may call: host commands and facility operations. A
// handler is taken only for a declared command of its kind; anything else is a mistake in the
// program, thrown as std::logic_error at start-up.
class CommandTable {
 public:
  void declare(std::span<const CommandDeclaration> declarations);
  void handle(std::string_view name, SyncHandler run);
  void handle(std::string_view name, DeferredHandler run);
  // A declared command with its handler.
  [[nodiscard]] const Command* find(std::string_view name) const;
  // The declared commands, handled or not.
  [[nodiscard]] std::vector<CommandDeclaration> declarations() const;

 private:
  Command& declared(std::string_view name, bool deferred);
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace shell
