#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/result.h"

namespace shell {

using Json = nlohmann::json;

// A call's successful answer: a JSON value, or the JSON text of a value the host already holds,
// which goes to the page as it is. A stored thread runs to hundreds of kilobytes, and writing
// it out again would be most of the cost of reading it.
class AnswerValue {
 public:
  AnswerValue(Json value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // `text` must be JSON text.
  static AnswerValue json_text(std::shared_ptr<const std::string> text);

  // What the page receives.
  [[nodiscard]] std::string text() const;
  // The value itself, parsed from the text when the answer is text.
  [[nodiscard]] Json value() const;

 private:
  Json value_;
  std::shared_ptr<const std::string> text_;
};

using Answer = Result<AnswerValue>;

// Typed access to one call's argument object. A missing key or a value of another JSON type
// throws ArgumentError, which the dispatcher turns into the call's rejection text.
struct CommandDeclaration;

class Args {
 public:
  // A handler may read only the keys its declaration names.
  Args(const CommandDeclaration& command, Json object);

  [[nodiscard]] std::string text(const char* key) const;
  [[nodiscard]] double number(const char* key) const;
  [[nodiscard]] std::int64_t integer(const char* key) const;
  [[nodiscard]] bool boolean(const char* key) const;
  [[nodiscard]] std::vector<std::string> texts(const char* key) const;
  [[nodiscard]] std::map<std::string, std::string> text_map(const char* key) const;
  // Any JSON value, present under the key.
  [[nodiscard]] const Json& value(const char* key) const;
  [[nodiscard]] bool has(const char* key) const;

 private:
  void check_declared(const char* key) const;
  [[nodiscard]] const Json& require(const char* key) const;
  const CommandDeclaration* command_;
  Json object_;
};

struct ArgumentError {
  std::string text;
};

// Settles one call exactly once, from any thread; the answer reaches the page on the main
// thread. A responder dropped without settling rejects the call, so no call is left hanging.
class Responder {
 public:
  using Settle = std::function<void(Answer)>;
  explicit Responder(Settle settle);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void answer(Answer answer);
  void resolve(Json value) { answer(std::move(value)); }
  void reject(std::string text) { answer(Answer::failure(std::move(text))); }

 private:
  Settle settle_;
};

// Where a command runs: on the main thread to completion, on a worker (never blocking the main
// loop), or on the main thread answering later through its responder.
enum class Execution { main_thread, worker, deferred };

// A command as its facility declares it, beside its handler: what the dispatcher, the
// permission check and the comparison with the page's client read.
struct CommandDeclaration {
  static constexpr std::size_t kMaxArguments = 4;
  std::string_view name;
  std::string_view permission;  // what the permission set must grant for the call to run
  Execution execution = Execution::main_thread;
  std::array<std::string_view, kMaxArguments> arguments{};  // the keys it reads, in order

  [[nodiscard]] bool declares(std::string_view key) const;
};

using SyncHandler = std::function<Answer(const Args&)>;
using DeferredHandler = std::function<void(const Args&, Responder)>;

struct Command {
  CommandDeclaration declaration;
  SyncHandler run;               // main_thread and worker
  DeferredHandler run_deferred;  // deferred
};

// Runs a command's body: argument errors and anything else it throws become its rejection.
Answer answer_guarded(const std::function<Answer()>& body);

// For operations that end with a status: answers null on success, the error text otherwise.
std::function<void(const Status&)> answer_null_or_error(Responder responder);

// The one table of everything the page may call: host commands and facility operations. A
// handler is taken only for a declared command of its kind; anything else is a mistake in the
// program, thrown as std::logic_error at start-up.
class CommandTable {
 public:
  void declare(std::span<const CommandDeclaration> declarations);
  void handle(std::string_view name, SyncHandler run);
  void handle(std::string_view name, DeferredHandler run);
  // A declared command with its handler.
  [[nodiscard]] const Command* find(std::string_view name) const;
  // The declared commands, handled or not.
  [[nodiscard]] std::vector<CommandDeclaration> declarations() const;

 private:
  Command& declared(std::string_view name, bool deferred);
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace shell
