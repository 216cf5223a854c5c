#pragma once

#include "kestul/spotlight.h"
#include "shell/app/application.h"

namespace kestul {

// The spotlight window's commands that the interface calls by name.
void register_spotlight_commands(shell::Application& app, SpotlightPin& pin);

}  // namespace kestul
