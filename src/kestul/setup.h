#pragma once

#include "shell/app/application.h"
#include "shell/core/result.h"
#include "shell/tray/tray.h"

namespace kestul {

// Runs once the window exists, before the first user event: puts the icon into `tray`, then
// places the window and hides it whenever it loses the focus.
shell::Status setup(shell::Application& app, shell::Tray& tray);

}  // namespace kestul
