#pragma once

#include "kestul/shortcuts.h"
#include "kestul/spotlight.h"
#include "kestul/update_check.h"
#include "shell/app/application.h"
#include "shell/core/result.h"
#include "shell/tray/tray.h"

namespace kestul {

// Runs once the window exists, before the first user event: puts the icon into `tray`,
// starts the update check off the main thread, registers the two global shortcuts, then
// places the window and hides it whenever it loses the focus, unless `pin` holds it.
shell::Status setup(shell::Application& app, shell::Tray& tray, UpdateCheck& update_check,
                    Shortcuts& shortcuts, const SpotlightPin& pin);

}  // namespace kestul
