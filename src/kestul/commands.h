#pragma once

#include <filesystem>
#include <vector>

#include "kestul/spotlight.h"
#include "shell/app/application.h"
#include "shell/core/worker_pool.h"
#include "shell/events/event_declaration.h"
#include "shell/notifications/notifications.h"
#include "shell/process/process_facility.h"
#include "shell/secrets/secret_store.h"
#include "shell/store/key_value_store.h"
#include "shell/tray/tray.h"

namespace kestul {

// The facilities behind the page's commands, made by the program's start.
struct Facilities {
  std::filesystem::path resources;
  shell::ProcessFacility& processes;
  shell::KeyValueStore& store;
  const shell::SecretStore& secrets;
  shell::WorkerPool& model_workers;  // on-device model generations, which block
  shell::Tray& tray;
  const shell::Notifications& notifications;
  SpotlightPin& spotlight_pin;
};

// Every command the page may call, in one place: the shell's facilities and kestul's own.
void register_commands(shell::Application& app, const Facilities& facilities);

// The declarations of the commands that register_commands registers, without the facilities:
// what the build writes the page's command client from.
std::vector<shell::CommandDeclaration> command_declarations();

// Every event between the host and the page: what the build writes the page's listeners from.
std::vector<shell::EventDeclaration> event_declarations();

}  // namespace kestul
