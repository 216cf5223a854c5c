#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "shell/core/result.h"

namespace shell {

// Unpacks the gzip-compressed tar archive in the open file `fd` (read from its start), which
// holds the tree as its one directory `top`, into the existing directory `into`: what is in
// `top` is put in `into`. Only directories, regular files, symbolic links and hard links are
// unpacked, each inside `into`: an entry outside `top`, with an absolute path or a ".."
// component, a link that leads outside `into`, and a device file, pipe or socket are refused.
// Permissions are kept but for the set-user and set-group bits; owners are not. A stop request
// ends the unpacking as a failure. On failure `into` holds whatever was unpacked so far.
Status unpack_archive(int fd, const std::string& top, const std::filesystem::path& into,
                      const std::stop_token& stop);

}  // namespace shell
