#pragma once

#include <libdbusmenu-glib/server.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/glib/holders.h"
#include "shell/tray/tray.h"

namespace shell {

// A menu of plain items offered on the session bus over com.canonical.dbusmenu, where the
// tray's host reads and draws it. Lives where it was made: its items call back into it.
class DbusMenu {
 public:
  using Chosen = std::function<void(std::string_view item_id)>;
  DbusMenu(const char* object_path, const std::vector<TrayMenuItem>& items, Chosen chosen);
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;
  ~DbusMenu() = default;

 private:
  struct Entry {
    Ref<DbusmenuMenuitem> item;
    std::string id;
  };
  void activated(DbusmenuMenuitem* item) const;

  Chosen chosen_;
  Ref<DbusmenuServer> server_;
  std::vector<Entry> entries_;
  std::vector<SignalConnection> activations_;  // disconnected before the entries go
};

}  // namespace shell
