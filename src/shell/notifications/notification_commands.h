#pragma once

#include <span>

#include "shell/bridge/command_table.h"
#include "shell/notifications/notifications.h"

namespace shell {

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> notification_command_declarations();

// `notification|permission_state`, `notification|is_permission_granted`,
// `notification|request_permission` and `notification|notify {title, body}`, run on workers.
void register_notification_commands(CommandTable& table, const Notifications& notifications);

}  // namespace shell
