#pragma once

#include <string>
#include <vector>

#include "shell/app/application.h"
#include "shell/process/program_scope.h"
#include "shell/updater/updater.h"

namespace kestul {

// The application's fixed configuration, decided when the program is built.
struct Configuration {
  shell::ApplicationDefinition application;
  std::string service_base_url;
  std::vector<shell::ProgramRule> spawnable_programs;  // relative to the resource directory
  shell::UpdaterSettings updater;  // all but the install tree, which is where the program runs
};

Configuration make_configuration();

}  // namespace kestul
