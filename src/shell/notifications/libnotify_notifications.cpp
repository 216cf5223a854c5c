// Notifications on Linux desktops: org.freedesktop.Notifications through libnotify.
#include <libnotify/notify.h>

#include "shell/glib/holders.h"
#include "shell/notifications/notifications.h"

namespace shell {

Notifications::Notifications(const std::string& application_name) {
  notify_init(application_name.c_str());
}

Notifications::~Notifications() { notify_uninit(); }

// There is nothing to ask the user here: notifications are shown when a notification server
// answers on the session bus.
NotificationPermission Notifications::permission() const {
  const std::scoped_lock lock(calls_);
  UniqueChars name;
  UniqueChars vendor;
  UniqueChars version;
  UniqueChars spec_version;
  return notify_get_server_info(out(name), out(vendor), out(version), out(spec_version)) != FALSE
             ? NotificationPermission::granted
             : NotificationPermission::denied;
}

Status Notifications::show(const std::string& title, const std::string& body) const {
  const std::scoped_lock lock(calls_);
  const Ref<NotifyNotification> notification =
      Ref<NotifyNotification>::adopt(notify_notification_new(title.c_str(), body.c_str(), nullptr));
  UniqueError error;
  if (notify_notification_show(notification.get(), out(error)) == FALSE) {
    return Status::failure(std::string("the notification was not shown: ") + error->message);
  }
  return success();
}

}  // namespace shell
