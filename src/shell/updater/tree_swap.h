#pragma once

#include <filesystem>
#include <functional>

#include "shell/core/result.h"

namespace shell {

// Replaces the directory `tree` as a whole. `fill` makes the new tree in a staging directory
// beside it, on the same file system; then one rename exchanges the two, so that `tree` is at
// every moment either the old tree, whole, or the new one. Programs running from the old tree
// keep the files they hold open. The old tree is then removed; a failure before the exchange
// removes the staging directory and leaves `tree` as it was.
Status replace_tree(const std::filesystem::path& tree,
                    const std::function<Status(const std::filesystem::path& staging)>& fill);

// Removes the staging directories that replace_tree leaves beside `tree` when it is killed
// before it could clean up; nothing else is touched.
void remove_abandoned_staging(const std::filesystem::path& tree);

}  // namespace shell
