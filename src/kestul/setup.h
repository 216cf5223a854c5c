#pragma once

#include "kestul/update_check.h"
#include "shell/app/application.h"
#include "shell/core/result.h"

namespace kestul {

// Runs once the window exists, before the first user event.
shell::Status setup(shell::Application& app, UpdateCheck& update_check);

}  // namespace kestul
