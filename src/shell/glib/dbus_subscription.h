#pragma once

#include <gio/gio.h>

#include <functional>

#include "shell/glib/holders.h"

namespace shell {

// Owns one D-Bus signal subscription and ends it on destruction; no call comes after that.
// Main thread only.
class DBusSubscription {
 public:
  using Handler = std::function<void(GVariant* parameters)>;

  DBusSubscription() = default;
  // Signals `member` of `interface` from `sender` on the object `path`.
  static DBusSubscription subscribe(GDBusConnection* connection, const char* sender,
                                    const char* interface, const char* member, const char* path,
                                    Handler handler);
  DBusSubscription(DBusSubscription&& other) noexcept;
  DBusSubscription& operator=(DBusSubscription&& other) noexcept;
  DBusSubscription(const DBusSubscription&) = delete;
  DBusSubscription& operator=(const DBusSubscription&) = delete;
  ~DBusSubscription();

 private:
  DBusSubscription(GDBusConnection* connection, guint id);
  void reset();

  Ref<GDBusConnection> connection_;
  guint id_ = 0;
};

}  // namespace shell
