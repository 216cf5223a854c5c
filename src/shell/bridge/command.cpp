#include "shell/bridge/command.h"

#include <exception>
#include <memory>
#include <utility>

#include "shell/json/parse_json.h"

namespace shell {
namespace {

// Describes a value the way a JSON reader reports a type mismatch: its kind and, for
// scalars, a short rendering of the value.
std::string describe(const Json& value) {
  constexpr std::size_t kMaxShown = 40;
  std::string shown = value.is_structured() || value.is_null() ? std::string() : value.dump();
  if (shown.size() > kMaxShown) {
    shown = shown.substr(0, kMaxShown) + "…";
  }
  std::string kind = value.is_number() ? "number" : value.type_name();
  if (value.is_boolean()) {
    kind = "boolean";
  }
  return shown.empty() ? kind : kind + " " + shown;
}

}  // namespace

AnswerValue AnswerValue::json_text(std::shared_ptr<const std::string> text) {
  AnswerValue answer(nullptr);
  answer.text_ = std::move(text);
  return answer;
}

std::string AnswerValue::text() const {
  if (text_) {
    return *text_;
  }
  // Invalid UTF-8 in a text from elsewhere (a process, a file name) must not fail the answer.
  return value_.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json AnswerValue::value() const { return text_ ? parse_json<Json>(*text_) : value_; }

Args::Args(std::string_view command, Json object) : command_(command), object_(std::move(object)) {}

const Json& Args::require(const char* key) const {
  if (!object_.is_object() || !object_.contains(key)) {
    throw ArgumentError{"invalid args `" + std::string(key) + "` for command `" + command_ +
                        "`: missing field `" + key + "`"};
  }
  return object_.at(key);
}

namespace {
[[noreturn]] void mismatch(const std::string& command, const char* key, const Json& value,
                           const char* expected) {
  throw ArgumentError{"invalid args `" + std::string(key) + "` for command `" + command +
                      "`: invalid type: " + describe(value) + ", expected " + expected};
}
}  // namespace

std::string Args::text(const char* key) const {
  const Json& value = require(key);
  if (!value.is_string()) {
    mismatch(command_, key, value, "a string");
  }
  return value.get<std::string>();
}

double Args::number(const char* key) const {
  const Json& value = require(key);
  if (!value.is_number()) {
    mismatch(command_, key, value, "a number");
  }
  return value.get<double>();
}

std::int64_t Args::integer(const char* key) const {
  const Json& value = require(key);
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  mismatch(command_, key, value, "an integer");
}

bool Args::boolean(const char* key) const {
  const Json& value = require(key);
  if (!value.is_boolean()) {
    mismatch(command_, key, value, "a boolean");
  }
  return value.get<bool>();
}

std::vector<std::string> Args::texts(const char* key) const {
  const Json& value = require(key);
  if (!value.is_array()) {
    mismatch(command_, key, value, "a sequence of strings");
  }
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) {
      mismatch(command_, key, item, "a string");
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::map<std::string, std::string> Args::text_map(const char* key) const {
  const Json& value = require(key);
  if (!value.is_object()) {
    mismatch(command_, key, value, "a map of strings");
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, item] : value.items()) {
    if (!item.is_string()) {
      mismatch(command_, key, item, "a string");
    }
    out.emplace(name, item.get<std::string>());
  }
  return out;
}

const Json& Args::value(const char* key) const { return require(key); }

bool Args::has(const char* key) const { return object_.is_object() && object_.contains(key); }

Responder::Responder(Settle settle) : settle_(std::move(settle)) {}

Responder::Responder(Responder&& other) noexcept : settle_(std::exchange(other.settle_, {})) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (settle_) {
      answer(Answer::failure("command ended without an answer"));
    }
    settle_ = std::exchange(other.settle_, {});
  }
  return *this;
}

Responder::~Responder() {
  if (settle_) {
    answer(Answer::failure("command ended without an answer"));
  }
}

void Responder::answer(Answer answer) {
  if (Settle settle = std::exchange(settle_, {})) {
    settle(std::move(answer));
  }
}

Answer answer_guarded(const std::function<Answer()>& body) {
  try {
    return body();
  } catch (const ArgumentError& error) {
    return Answer::failure(error.text);
  } catch (const std::exception& error) {
    return Answer::failure(std::string("internal error: ") + error.what());
  }
}

std::function<void(const Status&)> answer_null_or_error(Responder responder) {
  // std::function must be copyable; the responder is not, so it is shared.
  auto pending = std::make_shared<Responder>(std::move(responder));
  return [pending](const Status& status) {
    if (status) {
      pending->resolve(Json());
    } else {
      pending->reject(status.error());
    }
  };
}

Command sync_command(std::string name, std::string permission,
                     std::function<Answer(const Args&)> run) {
  Command command{std::move(name), std::move(permission), Execution::main_thread};
  command.run = std::move(run);
  return command;
}

Command worker_command(std::string name, std::string permission,
                       std::function<Answer(const Args&)> run) {
  Command command{std::move(name), std::move(permission), Execution::worker};
  command.run = std::move(run);
  return command;
}

Command deferred_command(std::string name, std::string permission,
                         std::function<void(const Args&, Responder)> run) {
  Command command{std::move(name), std::move(permission), Execution::deferred};
  command.run_deferred = std::move(run);
  return command;
}

void CommandTable::add(Command command) {
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
  auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) {
    out.push_back(name);
  }
  return out;
}

}  // namespace shell
