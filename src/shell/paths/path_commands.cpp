/*
 * Answers the page's questions about paths, on the main thread since no handler waits on a
 * service. A resource path goes through resolve_inside, and its refusal text becomes the command's
 * failure.
 */
#include "shell/paths/path_commands.h"

#include <array>

#include "shell/paths/resource_paths.h"

namespace shell {

namespace {

constexpr std::array kCommands = {
    CommandDeclaration{"path|resolve_resource",
                       "path:default",
                       Execution::main_thread,
                       {"path: string"},
                       "string"},
    CommandDeclaration{"path|home_dir", "path:default", Execution::main_thread, {}, "string"},
};

}  // namespace

std::span<const CommandDeclaration> path_command_declarations() { return kCommands; }

void register_path_commands(CommandTable& table, const std::filesystem::path& resource_directory) {
  table.declare(kCommands);
  // The directory is captured by value, so the handler does not depend on the caller's path
  // outliving the registration.
  table.handle("path|resolve_resource", [resource_directory](const Args& args) -> Answer {
    auto resolved = resolve_inside(resource_directory, args.text("path"));
    if (!resolved) {
      return Answer::failure(resolved.error());
    }
    return Json(resolved->string());
  });
  table.handle("path|home_dir",
               [](const Args& /*args*/) -> Answer { return Json(home_dir().string()); });
}

}  // namespace shell
