/*
 * Ties a GDBus signal subscription to a movable object. subscribe() moves the handler to the heap
 * and gives it to GDBus, which frees it through the destroy function; the object keeps the
 * connection and the id needed to unsubscribe. A set connection_ marks an object that owns a
 * subscription, so a default or moved-from one does nothing on destruction.
 */
#include "shell/glib/dbus_subscription.h"

#include <memory>
#include <utility>

#include "shell/glib/callbacks.h"

namespace shell {

DBusSubscription DBusSubscription::subscribe(GDBusConnection* connection, const char* sender,
                                             const char* interface, const char* member,
                                             const char* path, Handler handler) {
  const guint id = g_dbus_connection_signal_subscribe(
      connection, sender, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
         gpointer data) { guarded([&] { (*static_cast<Handler*>(data))(parameters); }); },
      std::make_unique<Handler>(std::move(handler)).release(),
      [](gpointer data) { delete static_cast<Handler*>(data); });
  return {connection, id};
}

// Takes a reference of its own, so the connection is still there when reset() unsubscribes.
DBusSubscription::DBusSubscription(GDBusConnection* connection, guint id)
    : connection_(Ref<GDBusConnection>::retain(connection)), id_(id) {}

DBusSubscription::DBusSubscription(DBusSubscription&& other) noexcept
    : connection_(std::exchange(other.connection_, {})), id_(std::exchange(other.id_, 0)) {}

DBusSubscription& DBusSubscription::operator=(DBusSubscription&& other) noexcept {
  if (this != &other) {
    // Ends the subscription held so far; once its id is overwritten, nothing could unsubscribe it.
    reset();
    connection_ = std::exchange(other.connection_, {});
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

DBusSubscription::~DBusSubscription() { reset(); }

void DBusSubscription::reset() {
  if (connection_) {
    g_dbus_connection_signal_unsubscribe(connection_.get(), id_);
    connection_ = {};
    id_ = 0;
  }
}

}  // namespace shell
