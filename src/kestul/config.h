#pragma once

#include <string>
#include <vector>

#include "shell/app/application.h"
#include "shell/process/program_scope.h"

namespace kestul {

// The application's fixed configuration, decided when the program is built.
struct Configuration {
  shell::ApplicationDefinition application;
  std::string service_base_url;
  std::vector<shell::ProgramRule> spawnable_programs;  // relative to the resource directory
};

Configuration make_configuration();

}  // namespace kestul
