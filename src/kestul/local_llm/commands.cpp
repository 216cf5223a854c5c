/*
 * Answers the page's two commands for the on-device model. Availability is asked of the bridge and
 * returned straight from its handler. A generation has its prompt checked first, then moves to the
 * worker pool with its responder, and the job resolves or rejects that once the model has
 * answered.
 */
#include "kestul/local_llm/commands.h"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kestul/local_llm/availability.h"
#include "kestul/local_llm/generate.h"

namespace kestul::local_llm {
namespace {

// The names must match those given to table.handle below. The handler of the `worker` command
// returns its answer; that of the `deferred` one receives a responder to settle later.
constexpr std::array kCommands = {
    shell::CommandDeclaration{"local_llm_availability",
                              "local-llm:default",
                              shell::Execution::worker,
                              {},
                              kAvailabilityType},
    shell::CommandDeclaration{"local_llm_generate",
                              "local-llm:default",
                              shell::Execution::deferred,
                              {"prompt: string"},
                              "string"},
};

// An exception saying "out of memory" reaches the page as "spawn_blocking join error: out of
// memory".
std::string join_error(std::string_view description) {
  return "spawn_blocking join error: " + std::string(description);
}

// A generation blocks until the model answers. The pool makes a thread for it when none is
// free, so it keeps neither the main loop nor another command waiting; the pool waits for it
// when the program ends.
void start_generation(BridgePrompt prompt, const ModelBridge& bridge, shell::WorkerPool& workers,
                      shell::Responder responder) {
  // Held through a shared pointer so that the job's closure can be copied whether or not a
  // responder can.
  auto pending = std::make_shared<shell::Responder>(std::move(responder));
  // The job may run after this function has returned, so it takes the prompt and a copy of the
  // bridge's function pointers with it, no references.
  workers.run([prompt = std::move(prompt), bridge, pending] {
    // An exception becomes a rejection, so that the page's call ends instead of staying
    // unanswered.
    try {
      shell::Result<std::string> outcome = generate(prompt, bridge);
      if (outcome) {
        pending->resolve(std::move(*outcome));
      } else {
        pending->reject(outcome.error());
      }
    } catch (const std::exception& error) {
      pending->reject(join_error(error.what()));
    }
  });
}

}  // namespace

std::span<const shell::CommandDeclaration> local_llm_command_declarations() { return kCommands; }

void register_local_llm_commands(shell::CommandTable& table, shell::WorkerPool& workers,
                                 ModelBridge bridge) {
  table.declare(kCommands);
  table.handle("local_llm_availability", [bridge](const shell::Args&) -> shell::Answer {
    return shell::Json(std::string(availability_text(bridge.availability())));
  });
  // Keeps a reference to `workers`, so the pool must outlive this handler; the bridge is copied.
  table.handle("local_llm_generate",
               [bridge, &workers](const shell::Args& args, shell::Responder responder) {
                 // A prompt the bridge cannot take is rejected here, before it occupies a thread.
                 shell::Result<BridgePrompt> prompt = BridgePrompt::from(args.text("prompt"));
                 if (!prompt) {
                   responder.reject(prompt.error());
                   return;
                 }
                 start_generation(std::move(*prompt), bridge, workers, std::move(responder));
               });
}

}  // namespace kestul::local_llm
