#include "shell/store/store_commands.h"

#include <array>
#include <memory>
#include <string_view>
#include <utility>

namespace shell {
namespace {

constexpr std::string_view kPermission = "store:default";

// A store call's outcome as the page's answer: its value encoded, or its error as the rejection.
template <typename T, typename Encode>
Answer answer(Result<T> outcome, Encode encode) {
  if (!outcome) {
    return Answer::failure(outcome.error());
  }
  return encode(std::move(*outcome));
}

Answer null_answer(const Status& outcome) {
  return answer(outcome, [](Done /*done*/) { return Json(); });
}

Answer json_answer(auto outcome) {
  return answer(std::move(outcome), [](auto value) { return Json(std::move(value)); });
}

// The file and key a call names, decoded in that order so a rejection names the first missing.
struct Entry {
  std::string path;
  std::string key;
};
Entry entry_of(const Args& args) { return Entry{args.text("path"), args.text("key")}; }

// Every call may wait for its file to be read, so every one answers through its responder.
constexpr std::array kCommands = {
    CommandDeclaration{"store|load", kPermission, Execution::deferred, {"path: string"}},
    CommandDeclaration{
        "store|get", kPermission, Execution::deferred, {"path: string", "key: string"}, "unknown"},
    CommandDeclaration{"store|set",
                       kPermission,
                       Execution::deferred,
                       {"path: string", "key: string", "value: unknown"}},
    CommandDeclaration{"store|delete",
                       kPermission,
                       Execution::deferred,
                       {"path: string", "key: string"},
                       "boolean"},
    CommandDeclaration{"store|save", kPermission, Execution::deferred, {"path: string"}},
};

}  // namespace

std::span<const CommandDeclaration> store_command_declarations() { return kCommands; }

void register_store_commands(CommandTable& table, KeyValueStore& store) {
  table.declare(kCommands);
  // Each call runs once its file is held: the first one reads and parses it on a worker, and
  // calls arriving meanwhile keep their order behind it.
  auto handle = [&table, &store](const char* name, SyncHandler run) {
    table.handle(name, [&store, run = std::move(run)](const Args& args, Responder responder) {
      const std::string path = args.text("path");
      if (store.held(path)) {
        responder.answer(answer_guarded([&] { return run(args); }));
        return;
      }
      // The call outlives this dispatch while its file is read.
      auto kept = std::make_shared<const Args>(args);
      auto pending = std::make_shared<Responder>(std::move(responder));
      store.load(path, [kept, run, pending](const Status& loaded) {
        pending->answer(loaded ? answer_guarded([&] { return run(*kept); })
                               : Answer::failure(loaded.error()));
      });
    });
  };
  handle("store|load", [](const Args& /*args*/) { return Answer(Json()); });
  handle("store|get", [&store](const Args& args) {
    const Entry entry = entry_of(args);
    return answer(store.get_json(entry.path, entry.key),
                  [](std::shared_ptr<const std::string> text) {
                    return text ? AnswerValue::json_text(std::move(text)) : AnswerValue(nullptr);
                  });
  });
  handle("store|set", [&store](const Args& args) {
    const Entry entry = entry_of(args);
    return null_answer(store.set(entry.path, entry.key, args.value("value")));
  });
  handle("store|delete", [&store](const Args& args) {
    const Entry entry = entry_of(args);
    return json_answer(store.remove(entry.path, entry.key));
  });
  table.handle("store|save", [&store](const Args& args, Responder responder) {
    store.save(args.text("path"), answer_null_or_error(std::move(responder)));
  });
}

}  // namespace shell
