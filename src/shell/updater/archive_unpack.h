#pragma once

#include <filesystem>
#include <stop_token>

#include "shell/core/result.h"

namespace shell {

// Unpacks the gzip-compressed tar archive in the open file `fd` (read from its start) into
// the existing directory `into`. Only directories, regular files, symbolic links and hard links
// are unpacked, each inside `into`: an entry with an absolute path or a ".." component, a link
// that leads outside `into`, and a device file, pipe or socket are refused. Permissions are
// kept but for the set-user and set-group bits; owners are not. A stop request ends the
// unpacking as a failure. On failure `into` holds whatever was unpacked so far.
Status unpack_archive(int fd, const std::filesystem::path& into, const std::stop_token& stop);

}  // namespace shell
