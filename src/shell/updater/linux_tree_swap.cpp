#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "shell/updater/tree_swap.h"

namespace shell {
namespace {

// The staging directory's name beside the tree is this, followed by g_mkdtemp's six characters.
std::string staging_prefix(const std::filesystem::path& tree) {
  return "." + tree.filename().string() + ".update-";
}
constexpr std::size_t kStagingSuffixLength = 6;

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
      (tree.parent_path() / (staging_prefix(tree) + std::string(kStagingSuffixLength, 'X')))
          .string();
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

void remove_abandoned_staging(const std::filesystem::path& tree) {
  const std::string prefix = staging_prefix(tree);
  std::error_code error;
  std::vector<std::filesystem::path> abandoned;
  for (std::filesystem::directory_iterator it(tree.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + kStagingSuffixLength && name.starts_with(prefix) &&
        it->symlink_status(error).type() == std::filesystem::file_type::directory) {
      abandoned.push_back(it->path());
    }
  }
  for (const std::filesystem::path& path : abandoned) {
    std::filesystem::remove_all(path, error);
  }
}

}  // namespace shell
