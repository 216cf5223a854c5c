#pragma once

#include <memory>

#include "shell/shortcuts/global_shortcuts.h"

// The ways to global shortcuts that make_global_shortcuts() chooses between.
namespace shell {

// Passive key grabs on the root window of GDK's X11 display.
std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts(GlobalShortcuts::Handler handler);

// org.freedesktop.portal.GlobalShortcuts on the session bus.
std::unique_ptr<GlobalShortcuts> make_portal_global_shortcuts(
    GlobalShortcuts::Handler handler, GlobalShortcuts::Unavailable unavailable);

}  // namespace shell
