#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "shell/updater/tree_swap.h"

namespace shell {
namespace {

// A directory removed with everything in it when it goes out of scope.
class StagingDirectory {
 public:
  explicit StagingDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;
  ~StagingDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

Status replace_tree(const std::filesystem::path& tree,
                    const std::function<Status(const std::filesystem::path& staging)>& fill) {
  struct stat old_tree {};
  if (::stat(tree.c_str(), &old_tree) != 0 || !S_ISDIR(old_tree.st_mode)) {
    return Status::failure(tree.string() + " is not a directory");
  }
  const mode_t permissions = old_tree.st_mode & 07777;
  std::string name =
      (tree.parent_path() / ("." + tree.filename().string() + ".update-XXXXXX")).string();
  if (g_mkdtemp_full(name.data(), 0700) == nullptr) {
    return Status::failure("cannot make a staging directory beside " + tree.string() + ": " +
                           g_strerror(errno));
  }
  const StagingDirectory staging(name);
  if (Status filled = fill(staging.path()); !filled) {
    return filled;
  }
  // The staging directory was private while it was filled; the new tree is as open as the old.
  if (::chmod(staging.path().c_str(), permissions) != 0 ||
      ::renameat2(AT_FDCWD, staging.path().c_str(), AT_FDCWD, tree.c_str(), RENAME_EXCHANGE) != 0) {
    return Status::failure("cannot put the new tree in place of " + tree.string() + ": " +
                           g_strerror(errno));
  }
  return success();  // the staging directory, now holding the old tree, goes with `staging`
}

}  // namespace shell
