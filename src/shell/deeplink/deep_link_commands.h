#pragma once

#include "shell/bridge/command.h"
#include "shell/deeplink/deep_links.h"

namespace shell {

// `deep-link|get_current`: the URLs the program was last opened with, or null.
void register_deep_link_commands(CommandTable& table, const DeepLinks& links);

}  // namespace shell
