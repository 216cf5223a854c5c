#pragma once

#include <span>

#include "kestul/local_llm/model_bridge.h"
#include "shell/bridge/command_table.h"
#include "shell/core/worker_pool.h"

namespace kestul::local_llm {

// These commands as declared: names, permissions, argument keys.
std::span<const shell::CommandDeclaration> local_llm_command_declarations();

// Adds `local_llm_availability` and `local_llm_generate`, which reach the on-device model
// through the bridge; generations run on `workers`.
void register_local_llm_commands(shell::CommandTable& table, shell::WorkerPool& workers,
                                 ModelBridge bridge = {});

}  // namespace kestul::local_llm
