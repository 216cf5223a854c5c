#pragma once

#include "shell/bridge/command.h"

namespace shell {

// `shell|open {url}`: opens an allowed address with the desktop's default handler.
void register_opener_commands(CommandTable& table);

}  // namespace shell
