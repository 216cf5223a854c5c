/*
 * Connects the page's command table and event hub to the process facility. Requests come in
 * through handlers that decode the arguments by key, call the facility and turn its result into an
 * answer. Events go the other way, through a sink that turns each one into a JSON object whose
 * keys depend on its kind.
 */
#include "shell/process/process_commands.h"

#include <array>
#include <memory>
#include <utility>

namespace shell {
namespace {

const char* kind_name(ProcessEvent::Kind kind) {
  switch (kind) {
    case ProcessEvent::Kind::stdout_line:
      return "stdout";
    case ProcessEvent::Kind::stderr_line:
      return "stderr";
    case ProcessEvent::Kind::error:
      return "error";
    case ProcessEvent::Kind::terminated:
      return "terminated";
  }
  // Reached only by a value outside the enumerators; each known kind has returned above.
  return "error";
}

// Tests presence, not value: an exit status of 0 stays 0, while an absent number becomes JSON
// null.
Json optional_number(const std::optional<int>& number) { return number ? Json(*number) : Json(); }

Json payload(const ProcessEvent& event) {
  Json payload = {{"pid", event.pid}, {"kind", kind_name(event.kind)}};
  switch (event.kind) {
    case ProcessEvent::Kind::stdout_line:
    case ProcessEvent::Kind::stderr_line:
      payload["line"] = event.text;
      break;
    case ProcessEvent::Kind::error:
      payload["message"] = event.text;
      break;
    case ProcessEvent::Kind::terminated:
      // Both keys are set whichever way the program ended, as the declared event type requires;
      // the one that does not apply is null.
      payload["code"] = optional_number(event.code);
      payload["signal"] = optional_number(event.signal);
      break;
  }
  return payload;
}

int pid_of(const Args& args) { return static_cast<int>(args.integer("pid")); }

constexpr std::array kCommands = {
    CommandDeclaration{"process|spawn",
                       "process:spawn",
                       Execution::main_thread,
                       {"program: string", "args: string[]", "env: Record<string, string>"},
                       "number"},
    CommandDeclaration{
        "process|write", "process:write", Execution::deferred, {"pid: number", "data: string"}},
    CommandDeclaration{"process|kill", "process:kill", Execution::main_thread, {"pid: number"}},
};

}  // namespace

ProcessFacility::EventSink process_event_sink(EventHub& events) {
  // The hub is captured by reference, so it must outlive the sink and any copy of it.
  return [&events](const ProcessEvent& event) { events.emit(kProcessEvent.name, payload(event)); };
}

std::span<const CommandDeclaration> process_command_declarations() { return kCommands; }

void register_process_commands(CommandTable& table, ProcessFacility& processes) {
  table.declare(kCommands);
  // The three handlers hold the facility by reference, so it must outlive their use in the table.
  table.handle("process|spawn", [&processes](const Args& args) -> Answer {
    // Decoded one by one, so that a call missing several keys is told about the first.
    const std::string program = args.text("program");
    const std::vector<std::string> arguments = args.texts("args");
    const std::map<std::string, std::string> env = args.text_map("env");
    Result<int> pid = processes.spawn(program, arguments, env);
    if (!pid) {
      return Answer::failure(pid.error());
    }
    return Json(*pid);
  });
  table.handle("process|write", [&processes](const Args& args, Responder responder) {
    const int pid = pid_of(args);
    std::string data = args.text("data");
    // The responder moves into the completion callback, so the page gets its answer when the write
    // is done, not when this handler returns.
    processes.write(pid, std::move(data), answer_null_or_error(std::move(responder)));
  });
  table.handle("process|kill", [&processes](const Args& args) -> Answer {
    processes.kill(pid_of(args));
    return Json();
  });
}

}  // namespace shell
