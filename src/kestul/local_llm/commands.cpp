#include "kestul/local_llm/commands.h"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "kestul/local_llm/availability.h"
#include "kestul/local_llm/generate.h"

namespace kestul::local_llm {
namespace {

constexpr std::array kCommands = {
    shell::CommandDeclaration{"local_llm_availability", "local-llm:default",
                              shell::Execution::worker},
    shell::CommandDeclaration{
        "local_llm_generate", "local-llm:default", shell::Execution::deferred, {"prompt"}},
};

std::string join_error(std::string_view description) {
  return "spawn_blocking join error: " + std::string(description);
}

// One generation on a thread of its own: it blocks until the model answers, so it must keep
// neither the main loop nor a command worker waiting, nor wait behind another generation.
struct GenerationJob {
  BridgePrompt prompt;
  ModelBridge bridge;
  shell::Responder responder;

  void run() noexcept {
    try {
      shell::Result<std::string> outcome = generate(prompt, bridge);
      if (outcome) {
        responder.resolve(std::move(*outcome));
      } else {
        responder.reject(outcome.error());
      }
    } catch (const std::exception& error) {
      responder.reject(join_error(error.what()));
    }
  }
};

void start_generation(BridgePrompt prompt, const ModelBridge& bridge, shell::Responder responder) {
  auto job = std::make_shared<GenerationJob>(
      GenerationJob{std::move(prompt), bridge, std::move(responder)});
  try {
    std::thread([job] { job->run(); }).detach();
  } catch (const std::system_error& error) {
    job->responder.reject(join_error(error.what()));
  }
}

}  // namespace

void register_local_llm_commands(shell::CommandTable& table, ModelBridge bridge) {
  table.declare(kCommands);
  table.handle("local_llm_availability", [bridge](const shell::Args&) -> shell::Answer {
    return shell::Json(std::string(availability_text(bridge.availability())));
  });
  table.handle("local_llm_generate", [bridge](const shell::Args& args, shell::Responder responder) {
    shell::Result<BridgePrompt> prompt = BridgePrompt::from(args.text("prompt"));
    if (!prompt) {
      responder.reject(prompt.error());
      return;
    }
    start_generation(std::move(*prompt), bridge, std::move(responder));
  });
}

}  // namespace kestul::local_llm
