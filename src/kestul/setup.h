#pragma once

#include "kestul/shortcuts.h"
#include "shell/app/application.h"
#include "shell/core/result.h"

namespace kestul {

// Runs once the window exists, before the first user event.
shell::Status setup(shell::Application& app, Shortcuts& shortcuts);

}  // namespace kestul
