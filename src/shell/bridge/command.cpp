#include "shell/bridge/command.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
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

bool CommandDeclaration::declares(std::string_view key) const {
  return !key.empty() && std::ranges::find(arguments, key) != arguments.end();
}

Args::Args(const CommandDeclaration& command, Json object)
    : command_(&command), object_(std::move(object)) {}

void Args::check_declared(const char* key) const {
  if (!command_->declares(key)) {
    throw std::logic_error("command `" + std::string(command_->name) + "` reads `" + key +
                           "`, which it does not declare");
  }
}

const Json& Args::require(const char* key) const {
  check_declared(key);
  if (!object_.is_object() || !object_.contains(key)) {
    throw ArgumentError{"invalid args `" + std::string(key) + "` for command `" +
                        std::string(command_->name) + "`: missing field `" + key + "`"};
  }
  return object_.at(key);
}

namespace {
[[noreturn]] void mismatch(std::string_view command, const char* key, const Json& value,
                           const char* expected) {
  throw ArgumentError{"invalid args `" + std::string(key) + "` for command `" +
                      std::string(command) + "`: invalid type: " + describe(value) + ", expected " +
                      expected};
}
}  // namespace

std::string Args::text(const char* key) const {
  const Json& value = require(key);
  if (!value.is_string()) {
    mismatch(command_->name, key, value, "a string");
  }
  return value.get<std::string>();
}

double Args::number(const char* key) const {
  const Json& value = require(key);
  if (!value.is_number()) {
    mismatch(command_->name, key, value, "a number");
  }
  return value.get<double>();
}

std::int64_t Args::integer(const char* key) const {
  const Json& value = require(key);
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  mismatch(command_->name, key, value, "an integer");
}

bool Args::boolean(const char* key) const {
  const Json& value = require(key);
  if (!value.is_boolean()) {
    mismatch(command_->name, key, value, "a boolean");
  }
  return value.get<bool>();
}

std::vector<std::string> Args::texts(const char* key) const {
  const Json& value = require(key);
  if (!value.is_array()) {
    mismatch(command_->name, key, value, "a sequence of strings");
  }
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) {
      mismatch(command_->name, key, item, "a string");
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::map<std::string, std::string> Args::text_map(const char* key) const {
  const Json& value = require(key);
  if (!value.is_object()) {
    mismatch(command_->name, key, value, "a map of strings");
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, item] : value.items()) {
    if (!item.is_string()) {
      mismatch(command_->name, key, item, "a string");
    }
    out.emplace(name, item.get<std::string>());
  }
  return out;
}

const Json& Args::value(const char* key) const { return require(key); }

bool Args::has(const char* key) const {
  check_declared(key);
  return object_.is_object() && object_.contains(key);
}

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

void CommandTable::declare(std::span<const CommandDeclaration> declarations) {
  for (const CommandDeclaration& declaration : declarations) {
    if (!commands_.emplace(std::string(declaration.name), Command{declaration, {}, {}}).second) {
      throw std::logic_error("command `" + std::string(declaration.name) + "` declared twice");
    }
  }
}

Command& CommandTable::declared(std::string_view name, bool deferred) {
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    throw std::logic_error("a handler for `" + std::string(name) + "`, which no facility declares");
  }
  if ((found->second.declaration.execution == Execution::deferred) != deferred) {
    throw std::logic_error("the handler of `" + std::string(name) +
                           "` is not of the kind its declaration names");
  }
  return found->second;
}

void CommandTable::handle(std::string_view name, SyncHandler run) {
  declared(name, false).run = std::move(run);
}

void CommandTable::handle(std::string_view name, DeferredHandler run) {
  declared(name, true).run_deferred = std::move(run);
}

const Command* CommandTable::find(std::string_view name) const {
  auto found = commands_.find(name);
  if (found == commands_.end() || (!found->second.run && !found->second.run_deferred)) {
    return nullptr;
  }
  return &found->second;
}

std::vector<CommandDeclaration> CommandTable::declarations() const {
  std::vector<CommandDeclaration> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) {
    out.push_back(command.declaration);
  }
  return out;
}

}  // namespace shell
