#include "shell/window/own_windows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "shell/glib/holders.h"

namespace shell {

WindowIds own_x_windows() {
  WindowIds ids;
  // The list is GTK's own; only its links are freed.
  const Unique<GList, g_list_free> toplevels(gtk_window_list_toplevels());
  for (const GList* item = toplevels.get(); item != nullptr; item = item->next) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(item->data));
    if (window != nullptr && GDK_IS_X11_WINDOW(window)) {
      ids.push_back(static_cast<std::uint32_t>(gdk_x11_window_get_xid(window)));
    }
  }
  return ids;
}

}  // namespace shell
