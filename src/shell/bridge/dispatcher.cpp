/*
 * Takes a message from the page through parsing, lookup and the permission check, then runs the
 * command the way its declaration says. A failure on that path replies at once and ends the call.
 * Handlers run inside answer_guarded, so what they throw as an argument error or standard
 * exception becomes the call's rejection. Main-thread commands reply before dispatch returns,
 * while worker and deferred ones may reply later.
 */
#include "shell/bridge/dispatcher.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "shell/glib/callbacks.h"
#include "shell/json/parse_json.h"

namespace shell {
namespace {

struct Request {
  std::string name;
  Json args;
};

// "an array", "a string", …: what a request that is not an object holds.
std::string kind_of(const Json& value) {
  if (value.is_number()) {
    return "a number";
  }
  if (value.is_null()) {
    return "null";
  }
  const std::string name = value.is_boolean() ? "boolean" : value.type_name();
  return (name == "array" || name == "object" ? "an " : "a ") + name;
}

Result<Request> parse_request(std::string_view message) {
  // Checked before parsing, so an oversized message costs no parse; a message of exactly the limit
  // passes.
  if (message.size() > Dispatcher::kMaxMessageBytes) {
    return Result<Request>::failure("request too large: " + std::to_string(message.size()) +
                                    " bytes, the limit is " +
                                    std::to_string(Dispatcher::kMaxMessageBytes));
  }
  Json parsed;
  try {
    parsed = parse_json<Json>(message);
  } catch (const Json::parse_error& error) {
    return Result<Request>::failure("malformed request: " + parse_problem(error));
  }
  if (!parsed.is_object()) {
    return Result<Request>::failure("malformed request: expected a JSON object, got " +
                                    kind_of(parsed));
  }
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) {
    return Result<Request>::failure("malformed request: `cmd` must be a string");
  }
  auto args = parsed.find("args");
  // Absent or null `args` becomes an empty object, so a command without arguments can be called
  // without them, and a handler that needs one reports the missing field.
  Json arguments = Json::object();
  if (args != parsed.end() && !args->is_null()) {
    if (!args->is_object()) {
      return Result<Request>::failure("malformed request: `args` must be an object");
    }
    arguments = std::move(*args);
  }
  return Request{cmd->get<std::string>(), std::move(arguments)};
}

}  // namespace

void Dispatcher::dispatch(std::string_view message, Reply reply) {
  Result<Request> request = parse_request(message);
  if (!request) {
    reply(Answer::failure(request.error()));
    return;
  }
  const Command* command = table_.find(request->name);
  if (command == nullptr) {
    reply(Answer::failure("Command " + request->name + " not found"));
    return;
  }
  // Lookup comes first, so an unknown name is told apart from a known command that is not granted.
  if (!permissions_.grants(command->declaration.permission)) {
    reply(Answer::failure("Command " + request->name + " not allowed"));
    return;
  }
  // Shared, because a worker's task may outlive this call and std::function needs a copyable
  // closure. The arguments point to the declaration inside the table, so the table must outlive
  // such tasks.
  auto args = std::make_shared<const Args>(command->declaration, std::move(request->args));
  switch (command->declaration.execution) {
    case Execution::main_thread:
      reply(answer_guarded([&] { return command->run(*args); }));
      return;
    case Execution::worker:
      // The task holds its own copy of the handler, and the guard sits inside it, so exceptions
      // are caught on the thread where they are thrown.
      workers_.run<Answer>(
          [run = command->run, args] { return answer_guarded([&] { return run(*args); }); },
          std::move(reply));
      return;
    case Execution::deferred: {
      // Settling may happen on any thread; the page is always answered from the main loop,
      // and only the first settlement counts.
      struct Pending {
        Reply reply;
        // Needs no lock: it is touched just by the posted closure and by the direct call below,
        // both on the main thread.
        bool settled = false;
        void settle(Answer answer) {
          if (!std::exchange(settled, true)) {
            reply(std::move(answer));
          }
        }
      };
      auto pending = std::make_shared<Pending>(Pending{std::move(reply)});
      Responder responder([pending](Answer answer) {
        post([pending, answer = std::move(answer)]() mutable {
          pending->settle(std::move(answer));
        });
      });
      // The handler gets the arguments by reference, and they end with this call; what it needs
      // for a later answer it must copy.
      Answer failed = answer_guarded([&] {
        command->run_deferred(*args, std::move(responder));
        // Stands for "did not throw" and is not sent; the real answer comes through the responder.
        return Answer(Json());
      });
      // A throw can also destroy the responder, which then posts a rejection of its own; the
      // settled flag lets one of the two through.
      if (!failed) {
        pending->settle(std::move(failed));
      }
      return;
    }
  }
}

}  // namespace shell
