/*
 * Puts one tray icon on the session bus and keeps tray hosts informed of it. Creation connects to
 * the bus, prepares the picture, exports the object and only then starts watching for a watcher,
 * so that a host told of the icon can read it at once. Hosts pull the state through property
 * reads, which are answered from the members. The one change made after creation is the tooltip,
 * which is stored and then signalled. GDBus holds the raw address of the item in its callbacks, so
 * the destructor has to withdraw the watch and the object.
 */
#include "shell/tray/status_notifier_item.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "shell/glib/callbacks.h"

namespace shell {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
// Used twice: the menu is served at this path, and the Menu property sends hosts to it.
constexpr const char* kMenuPath = "/MenuBar";
// Must equal the interface name in the XML below, since NewToolTip is emitted under it.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Serves as both the bus name watched and the interface name of the registration call.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls and property reads against this description, so names not declared
// here never reach the handlers. Each type must match what property() returns for that name: a new
// property that is not a string needs a branch of its own there.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Activate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Scroll"><arg name="delta" type="i"/><arg name="orientation" type="s"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

using UniqueNodeInfo = Unique<GDBusNodeInfo, g_dbus_node_info_unref>;

// Parsed on first use and kept for the life of the process; the caller borrows the pointer and
// must not free it.
GDBusInterfaceInfo* item_interface() {
  static const UniqueNodeInfo node(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  return node->interfaces[0];
}

// The element type is spelled out because an empty array has no child to take it from. The result
// is a floating reference, which whoever receives it takes over.
GVariant* no_pixels() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    const TrayIconDefinition& definition, const std::filesystem::path& picture_folder,
    const std::string& picture_name) {
  using Created = Result<std::unique_ptr<StatusNotifierItem>>;
  UniqueError error;
  Ref<GDBusConnection> bus =
      Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
  if (!bus) {
    return Created::failure(std::string("the tray icon needs the session bus: ") + error->message);
  }
  Result<TrayPicture> picture = make_tray_picture(definition.picture, picture_folder, picture_name);
  if (!picture) {
    return Created::failure(picture.error());
  }
  // The constructor is private, so make_unique could not call it. Holding the item by pointer also
  // keeps its address fixed, which the callbacks registered below rely on.
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(std::move(bus), definition, std::move(*picture)));
  if (Status exported = item->export_object(); !exported) {
    return Created::failure(exported.error());
  }
  item->watch_for_watchers();
  return item;
}

StatusNotifierItem::StatusNotifierItem(Ref<GDBusConnection> bus,
                                       const TrayIconDefinition& definition, TrayPicture picture)
    : bus_(std::move(bus)),
      cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())),
      id_(definition.id),
      title_(definition.title),
      tooltip_(definition.tooltip),
      picture_(std::move(picture)),
      menu_(kMenuPath, definition.menu, definition.on_menu_item) {}

StatusNotifierItem::~StatusNotifierItem() {
  // A registration call may still be under way; cancelling it makes its callback end without a
  // message.
  g_cancellable_cancel(cancellable_.get());
  // Zero means never started: when the export fails, the item is destroyed with both ids still
  // zero.
  if (watch_ != 0) {
    g_bus_unwatch_name(watch_);
  }
  if (object_ != 0) {
    g_dbus_connection_unregister_object(bus_.get(), object_);
  }
}

// Returns a reference for GDBus to consume: the newly made values are floating, while a stored one
// needs an extra reference first.
GVariant* StatusNotifierItem::property(const char* name) const {
  const auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
  if (is("Category")) {
    return g_variant_new_string("ApplicationStatus");
  }
  if (is("Id")) {
    return g_variant_new_string(id_.c_str());
  }
  if (is("Title")) {
    return g_variant_new_string(title_.c_str());
  }
  if (is("Status")) {
    return g_variant_new_string("Active");
  }
  if (is("WindowId")) {
    return g_variant_new_int32(0);
  }
  if (is("IconThemePath")) {
    return g_variant_new_string(picture_.folder.c_str());
  }
  if (is("IconName")) {
    return g_variant_new_string(picture_.name.c_str());
  }
  if (is("IconPixmap")) {
    // GDBus drops one reference after sending, so without this extra one the first read would take
    // away the reference picture_ holds.
    return g_variant_ref(picture_.pixels.get());
  }
  if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) {
    return no_pixels();
  }
  if (is("ToolTip")) {
    // The fields are icon name, icon pixels, title and text; the tooltip goes in as the title. The
    // @ in the format takes a ready-made variant and consumes its floating reference.
    return g_variant_new("(s@a(iiay)ss)", "", no_pixels(), tooltip_.c_str(), "");
  }
  if (is("ItemIsMenu")) {
    return g_variant_new_boolean(TRUE);  // a click opens the menu
  }
  if (is("Menu")) {
    return g_variant_new_object_path(kMenuPath);
  }
  // Reached by OverlayIconName, AttentionIconName and AttentionMovieName, all declared as strings.
  return g_variant_new_string("");  // the overlay and attention icons: none
}

Status StatusNotifierItem::export_object() {
  static const GDBusInterfaceVTable vtable = {
      // Activating the icon itself does nothing: its click opens the menu.
      .method_call = [](GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant*, GDBusMethodInvocation* invocation,
                        gpointer) { g_dbus_method_invocation_return_value(invocation, nullptr); },
      .get_property = [](GDBusConnection*, const char*, const char*, const char*, const char* name,
                         GError**, gpointer data) -> GVariant* {
        GVariant* value = nullptr;
        guarded([&] { value = static_cast<const StatusNotifierItem*>(data)->property(name); });
        return value;
      },
      .set_property = nullptr,
      .padding = {},
  };
  UniqueError error;
  // Passing this lets property reads find the item, so it must stay in place until the object is
  // unregistered. A zero id means failure, with the reason in error.
  object_ = g_dbus_connection_register_object(bus_.get(), kItemPath, item_interface(), &vtable,
                                              this, nullptr, out(error));
  if (object_ == 0) {
    return Status::failure(std::string("the tray icon cannot be offered on the session bus: ") +
                           error->message);
  }
  return success();
}

// GDBus reports the current state first, then each change: a watcher already running triggers a
// registration just like one that starts or restarts later. With none running, the second callback
// comes first.
void StatusNotifierItem::watch_for_watchers() {
  watch_ = g_bus_watch_name_on_connection(
      bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer data) {
        guarded([&] { static_cast<StatusNotifierItem*>(data)->register_with_watcher(); });
      },
      [](GDBusConnection*, const char*, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        // The exchange returns the old flag, so the first absence finds false and prints, and
        // later ones find true and stay silent. The flag is never reset, so an item prints this at
        // most once, however often watchers come and go.
        if (!std::exchange(self->told_no_watcher_, true)) {
          std::fprintf(stderr,
                       "tray: no StatusNotifierWatcher on the session bus; the icon shows once "
                       "a tray appears\n");
        }
      },
      this, nullptr);
}

void StatusNotifierItem::register_with_watcher() {
  // The watcher finds the item at its well-known path under the connection's own name.
  g_dbus_connection_call(
      bus_.get(), kWatcherName, "/StatusNotifierWatcher", kWatcherName,
      "RegisterStatusNotifierItem",
      g_variant_new("(s)", g_dbus_connection_get_unique_name(bus_.get())), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer) {
        // Takes nothing from the item, whose pointer is not passed, because the result can arrive
        // after the item is destroyed.
        guarded([&] {
          UniqueError error;
          const UniqueVariant reply(
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
          // Cancellation comes from the destructor and is expected, so only other failures are
          // printed. They are not retried here; the next attempt comes when a watcher appears
          // again.
          if (!reply && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) == FALSE) {
            std::fprintf(stderr, "tray: the StatusNotifierWatcher refused the icon: %s\n",
                         error->message);
          }
        });
      },
      nullptr);
}

void StatusNotifierItem::set_tooltip(std::string tooltip) {
  if (tooltip == tooltip_) {
    return;  // hosts re-read on every signal; nothing changed, nothing to tell
  }
  // Stored before the signal goes out, because the signal carries no text: hosts answer it by
  // reading ToolTip, which must already give the new value.
  tooltip_ = std::move(tooltip);
  g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, "NewToolTip",
                                nullptr, nullptr);
}

}  // namespace shell
