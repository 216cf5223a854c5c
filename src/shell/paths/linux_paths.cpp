/*
 * Finds the program's and the user's directories: the executable's through the kernel's
 * /proc/self/exe link, the others from GLib. Nothing here creates a directory, and only
 * resource_dir reports failure.
 */
#include <glib.h>

#include <string>

#include "shell/glib/holders.h"
#include "shell/paths/resource_paths.h"

namespace shell {

Result<std::filesystem::path> resource_dir() {
  UniqueError error;
  UniqueChars executable(g_file_read_link("/proc/self/exe", out(error)));
  if (!executable) {
    return Result<std::filesystem::path>::failure("cannot locate the executable: " +
                                                  std::string(error->message));
  }
  // For /opt/app/bin/shell this gives /opt/app/bin.
  return std::filesystem::path(executable.get()).parent_path();
}

std::filesystem::path home_dir() { return g_get_home_dir(); }

std::filesystem::path temp_dir() { return g_get_tmp_dir(); }

std::filesystem::path data_dir(const std::string& application_id) {
  return std::filesystem::path(g_get_user_data_dir()) / application_id;
}

}  // namespace shell
