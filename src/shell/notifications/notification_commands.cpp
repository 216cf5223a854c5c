#include "shell/notifications/notification_commands.h"

#include <array>

namespace shell {
namespace {

// The notification service is reached on workers: it may take its time to answer.
// The states of a permission to notify, as the page knows them; nobody is asked on this
// desktop, so it is never answered "default".
constexpr std::string_view kPermissionState = R"("default" | "granted" | "denied")";

constexpr std::array kCommands = {
    CommandDeclaration{"notification|permission_state",
                       "notification:default",
                       Execution::worker,
                       {},
                       kPermissionState},
    CommandDeclaration{"notification|is_permission_granted",
                       "notification:default",
                       Execution::worker,
                       {},
                       "boolean"},
    CommandDeclaration{"notification|request_permission",
                       "notification:default",
                       Execution::worker,
                       {},
                       kPermissionState},
    CommandDeclaration{"notification|notify",
                       "notification:default",
                       Execution::worker,
                       {"title: string", "body: string"}},
};

Json state_text(NotificationPermission permission) {
  return permission == NotificationPermission::granted ? "granted" : "denied";
}

}  // namespace

std::span<const CommandDeclaration> notification_command_declarations() { return kCommands; }

void register_notification_commands(CommandTable& table, const Notifications& notifications) {
  table.declare(kCommands);
  table.handle("notification|permission_state", [&notifications](const Args&) -> Answer {
    return state_text(notifications.permission());
  });
  table.handle("notification|is_permission_granted", [&notifications](const Args&) -> Answer {
    return Json(notifications.permission() == NotificationPermission::granted);
  });
  // Nobody is asked on this desktop: the answer is the state as it is now.
  table.handle("notification|request_permission", [&notifications](const Args&) -> Answer {
    return state_text(notifications.permission());
  });
  table.handle("notification|notify", [&notifications](const Args& args) -> Answer {
    const std::string title = args.text("title");
    if (Status shown = notifications.show(title, args.text("body")); !shown) {
      return Answer::failure(shown.error());
    }
    return Json();
  });
}

}  // namespace shell
