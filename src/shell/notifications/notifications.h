#pragma once

#include <mutex>
#include <string>

#include "shell/core/result.h"

namespace shell {

// Whether the desktop shows the application's notifications.
enum class NotificationPermission { granted, denied };

// Desktop notifications with a title and a body. One per process. The calls block on the
// desktop's notification service; run them off the main loop.
class Notifications {
 public:
  // `application_name` tells the desktop whose notifications they are.
  explicit Notifications(const std::string& application_name);
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;
  ~Notifications();

  // Asked anew each time: a service may come or go while the program runs.
  [[nodiscard]] NotificationPermission permission() const;
  [[nodiscard]] Status show(const std::string& title, const std::string& body) const;

 private:
  mutable std::mutex calls_;  // one call at a time into the notification library
};

}  // namespace shell
