#pragma once

#include "shell/bridge/command.h"
#include "shell/notifications/notifications.h"

namespace shell {

// `notification|permission_state`, `notification|is_permission_granted`,
// `notification|request_permission` and `notification|notify {title, body}`, run on workers.
void register_notification_commands(CommandTable& table, const Notifications& notifications);

}  // namespace shell
