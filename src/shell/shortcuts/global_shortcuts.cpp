/*
 * Picks the implementation of global shortcuts from the session type in the environment.
 */
#include "shell/shortcuts/global_shortcuts.h"

#include <glib.h>

#include <string_view>
#include <utility>

#include "shell/shortcuts/backends.h"

namespace shell {

std::unique_ptr<GlobalShortcuts> make_global_shortcuts(GlobalShortcuts::Handler handler,
                                                       GlobalShortcuts::Unavailable unavailable) {
  const char* session = g_getenv("XDG_SESSION_TYPE");
  // An unset variable or any other value leads to X11, which has no use for `unavailable`.
  if (session != nullptr && std::string_view(session) == "wayland") {
    return make_portal_global_shortcuts(std::move(handler), std::move(unavailable));
  }
  return make_x11_global_shortcuts(std::move(handler));
}

}  // namespace shell
