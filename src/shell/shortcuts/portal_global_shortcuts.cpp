/*
 * Binds shortcuts through the desktop portal in a chain of asynchronous steps on the session bus.
 * Registration probes for the interface, then a session is created, then the shortcuts are bound
 * to it; each step starts from the previous one's answer. The two session steps go through
 * request(), which pairs a method call with the signal that brings its outcome, and both it and
 * the probe use call(). A failure anywhere in the chain ends in give_up(). Once bound, the
 * activation signals are matched to the stored shortcuts by id and passed to the handler.
 */
#include <gio/gio.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/lifetime.h"
#include "shell/glib/callbacks.h"
#include "shell/glib/dbus_subscription.h"
#include "shell/glib/holders.h"
#include "shell/shortcuts/backends.h"
#include "shell/shortcuts/physical_keys.h"

namespace shell {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

using Reply = Result<UniqueVariant>;
using ReplyHandler = std::function<void(Reply)>;

// What a failed request's response code means.
std::string response_text(guint32 code) {
  // Code 1 is the portal's answer for a cancelled request; other codes are reported by number.
  return code == 1 ? "the user cancelled it" : "response " + std::to_string(code);
}

// The desktop binds the shortcuts of a session that the program opens with the portal; the user
// may be asked first, so every step answers later, through the Response signal of a request
// object. A press comes as the session's Activated signal, a release as Deactivated.
class PortalGlobalShortcuts final : public GlobalShortcuts {
 public:
  PortalGlobalShortcuts(Handler handler, Unavailable unavailable)
      : handler_(std::move(handler)),
        unavailable_(std::move(unavailable)),
        cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())) {}

  // Ends the calls still on the bus; the lifetime guard keeps their late answers from reaching
  // this object.
  ~PortalGlobalShortcuts() override { g_cancellable_cancel(cancellable_.get()); }

  Status register_shortcuts(const std::vector<Shortcut>& shortcuts) override {
    // Kept because binding happens later, and because the signals name a shortcut only by its id.
    shortcuts_.insert(shortcuts_.end(), shortcuts.begin(), shortcuts.end());
    UniqueError error;
    bus_ = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    // Without a bus the result is still success: the reason goes to `unavailable_`, which here
    // runs before this method returns.
    if (!bus_) {
      give_up(std::string("there is no session bus (") + error->message + ")");
      return success();
    }
    // Only a probe: the version itself is not used, but an error shows that the interface cannot
    // be reached.
    call(kPortalPath, "org.freedesktop.DBus.Properties", "Get",
         g_variant_new("(ss)", kShortcutsInterface, "version"), [this](Reply reply) {
           if (!reply) {
             give_up("the desktop portal offers no GlobalShortcuts");
             return;
           }
           create_session();
         });
    return success();
  }

 private:
  void create_session() {
    request(
        "CreateSession",
        [](const std::string& token) {
          GVariantBuilder options;
          g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&options, "{sv}", "handle_token",
                                g_variant_new_string(token.c_str()));
          // The same token can serve twice, since it names a request object here and a session
          // object there.
          g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                g_variant_new_string(token.c_str()));
          // g_variant_new() consumes the builder and returns a floating reference, which the D-Bus
          // call takes over.
          return g_variant_new("(a{sv})", &options);
        },
        [this](Reply results) {
          // Borrowed from `results`, hence the copy into `session_` before this handler returns.
          const char* session = nullptr;
          // A text in the portal's documentation; some portals send an object path.
          if (!results ||
              (g_variant_lookup(results->get(), "session_handle", "&s", &session) == FALSE &&
               g_variant_lookup(results->get(), "session_handle", "&o", &session) == FALSE)) {
            give_up("the desktop portal opened no session (" +
                    (results ? std::string("no session handle") : results.error()) + ")");
            return;
          }
          session_ = session;
          // Binding needs the session handle, so it can start only here.
          bind();
        });
  }

  void bind() {
    // Makes the signal handler for one key state, so that press and release share the same
    // matching.
    auto activation = [this](KeyState state) {
      return [this, state](GVariant* parameters) {
        const char* session = nullptr;
        const char* id = nullptr;
        // The "&" formats borrow the strings from `parameters`, valid for this call only; the
        // timestamp and the options are skipped.
        g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
        const auto found =
            std::find_if(shortcuts_.begin(), shortcuts_.end(),
                         [&](const Shortcut& shortcut) { return shortcut.id == id; });
        // The subscriptions are on the portal's common object path, not on a session's, so the
        // handle decides whether the event is ours. Unknown ids are ignored.
        if (session_ == session && found != shortcuts_.end()) {
          handler_(*found, state);
        }
      };
    };
    // Both subscriptions stand before the bind request goes out, so a press right after binding is
    // not missed.
    activated_ = DBusSubscription::subscribe(bus_.get(), kPortal, kShortcutsInterface, "Activated",
                                             kPortalPath, activation(KeyState::pressed));
    deactivated_ =
        DBusSubscription::subscribe(bus_.get(), kPortal, kShortcutsInterface, "Deactivated",
                                    kPortalPath, activation(KeyState::released));
    request(
        "BindShortcuts",
        [this](const std::string& token) {
          GVariantBuilder list;
          g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
          for (const Shortcut& shortcut : shortcuts_) {
            // A new builder for each shortcut, because adding it to the list consumes it.
            GVariantBuilder details;
            g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&details, "{sv}", "description",
                                  g_variant_new_string(shortcut.description.c_str()));
            // A preference only: the desktop or the user may settle on other keys, and events are
            // therefore matched by id, not by keys.
            g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                                  g_variant_new_string(trigger_text(shortcut.keys).c_str()));
            g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &details);
          }
          GVariantBuilder options;
          g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&options, "{sv}", "handle_token",
                                g_variant_new_string(token.c_str()));
          // The empty string stands for the parent window: the request is tied to none.
          return g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &list, "", &options);
        },
        [this](const Reply& results) {
          if (!results) {
            give_up("the desktop portal bound no shortcuts (" + results.error() + ")");
          }
        });
  }

  // Calls a portal method whose outcome comes as the Response of a request object named after
  // `token`; `done` gets the response's results or what went wrong.
  void request(const char* method,
               const std::function<GVariant*(const std::string& token)>& parameters,
               ReplyHandler done) {
    // The counter makes each token unique within this object; the token is both the key in
    // `pending_` and the last part of the request's path.
    const std::string token = "shell_shortcuts_" + std::to_string(++requests_);
    // Listening before the call: the response may come before the call's own answer.
    std::string sender = g_dbus_connection_get_unique_name(bus_.get()) + 1;
    // The portal derives the request's path from the caller's unique bus name without its colon
    // and with underscores for dots. For ":1.42" the first request is at
    // /org/freedesktop/portal/desktop/request/1_42/shell_shortcuts_1.
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    // Shared by two closures, since the outcome may come from the signal or from a failed call.
    auto finished = std::make_shared<ReplyHandler>(std::move(done));
    pending_[token] = DBusSubscription::subscribe(
        bus_.get(), kPortal, kRequestInterface, "Response", path.c_str(),
        [this, token, finished](GVariant* response) {
          guint32 code = 0;
          GVariant* results = nullptr;
          g_variant_get(response, "(u@a{sv})", &code, &results);
          // The "@" format hands out a reference of its own; `held` releases it whatever the code
          // is.
          UniqueVariant held(results);
          // The handler may start the next request; this subscription ends after it.
          const DBusSubscription ending = std::move(pending_[token]);
          // The entry goes before the handler runs, but the moved subscription keeps this closure
          // and its captures alive until the end.
          pending_.erase(token);
          (*finished)(code == 0 ? Reply(std::move(held)) : Reply::failure(response_text(code)));
        });
    // A successful answer says only that the request was accepted, so it is ignored here. After a
    // failed call no response is to be expected: the subscription is dropped and the error becomes
    // the outcome.
    call(kPortalPath, kShortcutsInterface, method, parameters(token),
         [this, token, finished](Reply reply) {
           if (!reply) {
             pending_.erase(token);
             (*finished)(std::move(reply));
           }
         });
  }

  // An asynchronous call to the portal; `done` runs only while the facility lasts.
  void call(const char* path, const char* interface, const char* method, GVariant* parameters,
            ReplyHandler done) {
    // A portal that is not running is not started for this call, which then fails like any other.
    // The timeout of -1 is GLib's default.
    g_dbus_connection_call(
        bus_.get(), kPortal, path, interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes back the handler released to GLib as user data at the end of the call, so it is
          // freed on every path.
          const std::unique_ptr<ReplyHandler> handler(static_cast<ReplyHandler*>(data));
          guarded([&] {
            UniqueError error;
            UniqueVariant value(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
            (*handler)(value ? Reply(std::move(value)) : Reply::failure(error->message));
          });
        },
        std::make_unique<ReplyHandler>(lifetime_.guard(std::move(done))).release());
  }

  void give_up(const std::string& reason) {
    // Several steps can fail, but the `Unavailable` callback is promised at most one call.
    if (!gave_up_) {
      gave_up_ = true;
      unavailable_(reason);
    }
  }

  Handler handler_;
  Unavailable unavailable_;
  std::vector<Shortcut> shortcuts_;
  Ref<GCancellable> cancellable_;
  Ref<GDBusConnection> bus_;
  std::string session_;
  unsigned requests_ = 0;
  std::map<std::string, DBusSubscription> pending_;  // by request token
  DBusSubscription activated_;
  DBusSubscription deactivated_;
  bool gave_up_ = false;
  Lifetime lifetime_;  // calls may answer after the facility is gone
};

}  // namespace

std::unique_ptr<GlobalShortcuts> make_portal_global_shortcuts(
    GlobalShortcuts::Handler handler, GlobalShortcuts::Unavailable unavailable) {
  return std::make_unique<PortalGlobalShortcuts>(std::move(handler), std::move(unavailable));
}

}  // namespace shell
