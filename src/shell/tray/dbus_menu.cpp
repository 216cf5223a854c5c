/*
 * Builds a flat dbusmenu tree, one labelled entry per tray item in the given order, and serves it
 * at the given object path. A chosen entry comes back as a signal carrying only its menu object.
 * That pointer is matched against the stored entries to find the item id for the callback.
 */
#include "shell/tray/dbus_menu.h"

#include <algorithm>
#include <utility>

#include "shell/glib/callbacks.h"

namespace shell {

DbusMenu::DbusMenu(const char* object_path, const std::vector<TrayMenuItem>& items, Chosen chosen)
    : chosen_(std::move(chosen)),
      server_(Ref<DbusmenuServer>::adopt(dbusmenu_server_new(object_path))) {
  const Ref<DbusmenuMenuitem> root = Ref<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
  entries_.reserve(items.size());
  for (const TrayMenuItem& item : items) {
    Ref<DbusmenuMenuitem> entry = Ref<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    dbusmenu_menuitem_property_set(entry.get(), DBUSMENU_MENUITEM_PROP_LABEL, item.label.c_str());
    dbusmenu_menuitem_child_append(root.get(), entry.get());
    activations_.push_back(SignalConnection::connect(
        entry.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
        G_CALLBACK(+[](DbusmenuMenuitem* activated, guint /*timestamp*/, gpointer data) {
          guarded([&] { static_cast<const DbusMenu*>(data)->activated(activated); });
        }),
        this));
    entries_.push_back({std::move(entry), item.id});
  }
  // Set last, so the server gets a root that already has its entries.
  dbusmenu_server_set_root(server_.get(), root.get());
}

void DbusMenu::activated(DbusmenuMenuitem* item) const {
  const auto found = std::ranges::find_if(
      entries_, [item](const Entry& entry) { return entry.item.get() == item; });
  // An empty callback is allowed: the activation is then dropped.
  if (found != entries_.end() && chosen_) {
    chosen_(found->id);
  }
}

}  // namespace shell
