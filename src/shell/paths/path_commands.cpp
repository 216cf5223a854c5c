#include "shell/paths/path_commands.h"

#include "shell/paths/resource_paths.h"

namespace shell {

void register_path_commands(CommandTable& table, const std::filesystem::path& resource_directory) {
  const std::string permission = "path:default";
  table.add(sync_command("path|resource_dir", permission,
                         [resource_directory](const Args& /*args*/) -> Answer {
                           return Json(resource_directory.string());
                         }));
  table.add(sync_command("path|resolve_resource", permission,
                         [resource_directory](const Args& args) -> Answer {
                           auto resolved = resolve_inside(resource_directory, args.text("path"));
                           if (!resolved) {
                             return Answer::failure(resolved.error());
                           }
                           return Json(resolved->string());
                         }));
  table.add(sync_command("path|home_dir", permission,
                         [](const Args& /*args*/) -> Answer { return Json(home_dir().string()); }));
}

}  // namespace shell
