/*
 * Sends JSON messages through a dispatcher, as a page would, and checks the answer and which
 * handlers ran. The fixture declares commands of the three execution kinds, attaches small
 * handlers, and grants permission for all but one of them. Its call method sends a message and
 * turns the GLib main loop until the answer arrives, because answers from other threads come back
 * through that loop. Rejections are compared as full texts in most tests, and the counter shows
 * whether a handler got through. The command table also has a test of its own, without a
 * dispatcher.
 */
#include "shell/bridge/dispatcher.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using shell::Answer;
using shell::Args;
using shell::Execution;
using shell::Json;

// A table like the host's, with handlers that count their runs.
class DispatcherTest : public testing::Test {
 protected:
  DispatcherTest() {
    // Declarations come first, since the table takes a handler only for a command it already
    // knows.
    table.declare(kDeclarations);
    table.handle("resize_window", [this](const Args& a) {
      // Arguments are read before the run is counted, here and in the handlers below, so runs
      // stays 0 when a read fails.
      last_height = a.number("height");
      ++runs;
      return Answer(Json());
    });
    table.handle("set_pinned", [this](const Args& a) {
      (void)a.boolean("pinned");
      ++runs;
      return Answer(Json());
    });
    table.handle("secret_set", [this](const Args& a) {
      std::string entry = a.text("key") + "=" + a.text("value");
      ++runs;
      return Answer(Json(entry));
    });
    // This handler should not run in these tests. It exists so that a refusal can't be put down to
    // a missing handler.
    table.handle("window|set_position", [this](const Args&) {
      ++runs;
      return Answer(Json());
    });
    table.handle("slow_sum", [this](const Args& a) {
      // An EXPECT, because a fatal ASSERT needs a function that returns void.
      EXPECT_NE(std::this_thread::get_id(), main_thread);
      return Answer(Json(a.number("a") + a.number("b")));
    });
    table.handle("later", [](const Args& a, shell::Responder responder) {
      // Read before the thread starts, so that a missing key is reported from the handler itself
      // and not from a detached thread.
      std::string text = a.text("text");
      // The lambda is mutable so that the moved-in responder can be used through a non-const
      // object.
      std::thread([text, r = std::move(responder)]() mutable {
        r.resolve(Json(text + "!"));
      }).detach();
    });
    // Drops its responder without settling it, to show that the caller still gets an answer.
    table.handle("forgetful", [](const Args&, shell::Responder) {});
  }

  static constexpr std::array kDeclarations = {
      shell::CommandDeclaration{
          "resize_window", "spotlight:default", Execution::main_thread, {"height"}},
      shell::CommandDeclaration{
          "set_pinned", "spotlight:default", Execution::main_thread, {"pinned"}},
      shell::CommandDeclaration{
          "secret_set", "secrets:default", Execution::main_thread, {"key", "value"}},
      shell::CommandDeclaration{"window|set_position", "window:write"},
      shell::CommandDeclaration{"slow_sum", "spotlight:default", Execution::worker, {"a", "b"}},
      shell::CommandDeclaration{"later", "spotlight:default", Execution::deferred, {"text"}},
      shell::CommandDeclaration{"forgetful", "spotlight:default", Execution::deferred},
  };

  // Dispatches and runs the main loop until the call is answered.
  Answer call(const std::string& message) {
    std::optional<Answer> answer;
    dispatcher.dispatch(message, [&](Answer a) {
      EXPECT_EQ(std::this_thread::get_id(), main_thread)
          << "answers reach the page on the main thread";
      EXPECT_FALSE(answer.has_value()) << "a call is answered once";
      answer = std::move(a);
    });
    // Each iteration blocks until some source is ready, so the limit counts wakeups and not time.
    for (int i = 0; i < 100000 && !answer; ++i) {
      g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_TRUE(answer.has_value());
    // Keeps a test going with a readable failure if the loop ran out, where reading an empty
    // optional would throw.
    return answer.value_or(Answer::failure("no answer"));
  }

  std::string rejection(const std::string& message) {
    Answer answer = call(message);
    EXPECT_FALSE(answer.ok()) << message;
    return answer.ok() ? "" : answer.error();
  }

  std::thread::id main_thread = std::this_thread::get_id();
  shell::CommandTable table;
  // Holds "window:read" but not the "window:write" that window|set_position asks for, which makes
  // that command the refused one.
  shell::PermissionSet permissions{{"spotlight:default", "secrets:default", "window:read"}};
  shell::WorkerPool workers;
  // Declared after the table, permissions and workers because members are built in order and it is
  // given all three.
  shell::Dispatcher dispatcher{table, permissions, workers};
  int runs = 0;
  double last_height = 0;
};

// Names are compared exactly, without trimming or case folding. The name goes into the text as
// sent, which explains the two spaces after "resize_window" and in the text for the empty name.
TEST_F(DispatcherTest, RejectsNamesThatAreNotInTheTableExactly) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"cmd":"Resize_window","args":{"height":1}})", "Command Resize_window not found"},
      {R"({"cmd":"resize_window ","args":{"height":1}})", "Command resize_window  not found"},
      {R"({"cmd":"no_such","args":{}})", "Command no_such not found"},
      {R"({"cmd":"","args":{}})", "Command  not found"},
  };
  for (const auto& [message, text] : cases) {
    EXPECT_EQ(rejection(message), text);
  }
  EXPECT_EQ(runs, 0);
}

// Nothing is converted: "500" is not a number and 1 is not a boolean. A null counts as a wrong
// type, not as a missing field.
TEST_F(DispatcherTest, ArgumentErrorsNameKeyAndCommandAndRunNothing) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"cmd":"resize_window","args":{"height":"500"}})",
       "invalid args `height` for command `resize_window`: invalid type: string \"500\", "
       "expected a number"},
      {R"({"cmd":"set_pinned","args":{}})",
       "invalid args `pinned` for command `set_pinned`: missing field `pinned`"},
      {R"({"cmd":"set_pinned","args":{"pinned":1}})",
       "invalid args `pinned` for command `set_pinned`: invalid type: number 1, expected a "
       "boolean"},
      {R"({"cmd":"secret_set","args":{"key":"k","value":null}})",
       "invalid args `value` for command `secret_set`: invalid type: null, expected a string"},
  };
  for (const auto& [message, text] : cases) {
    EXPECT_EQ(rejection(message), text);
  }
  EXPECT_EQ(runs, 0);
}

// The extra "width" even has an odd type, and the call still succeeds because keys that nobody
// reads are not checked.
TEST_F(DispatcherTest, UnknownKeysAreIgnored) {
  Answer answer = call(R"({"cmd":"resize_window","args":{"height":12.5,"width":"x"}})");
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->value().is_null());
  EXPECT_DOUBLE_EQ(last_height, 12.5);
}

TEST_F(DispatcherTest, CallsOutsideThePermissionSetNeverReachTheirHandler) {
  EXPECT_EQ(rejection(R"({"cmd":"window|set_position","args":{"x":0,"y":0}})"),
            "Command window|set_position not allowed");
  EXPECT_EQ(runs, 0);
}

// The cases go from text that isn't JSON, through JSON that isn't an object, to objects with a
// wrong cmd or args. The request that lacks its last brace is 42 characters long, so the error is
// at column 43, just past the end. The 2000 nested brackets exceed the limit of 1024 levels.
TEST_F(DispatcherTest, MalformedTrafficIsRefusedWithAClearText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json",
       "malformed request: parse error at line 1, column 2: syntax error while parsing value - "
       "invalid literal; last read: 'no'"},
      {R"({"cmd":"set_pinned","args":{"pinned":true})",
       "malformed request: parse error at line 1, column 43: syntax error while parsing object - "
       "unexpected end of input; expected '}'"},
      {"",
       "malformed request: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"[1,2,3]", "malformed request: expected a JSON object, got an array"},
      {R"("set_pinned")", "malformed request: expected a JSON object, got a string"},
      {"42", "malformed request: expected a JSON object, got a number"},
      {"null", "malformed request: expected a JSON object, got null"},
      {R"({"cmd":"set_pinned","args":{"pinned":)" + std::string(2000, '[') +
           std::string(2000, ']') + "}}",
       "malformed request: parse error: nesting deeper than 1024 levels"},
      {R"({"args":{}})", "malformed request: `cmd` must be a string"},
      {R"({"cmd":7})", "malformed request: `cmd` must be a string"},
      {R"({"cmd":"resize_window","args":[500]})", "malformed request: `args` must be an object"},
  };
  for (const auto& [message, text] : cases) {
    EXPECT_EQ(rejection(message), text);
  }
  // The value alone is as long as the limit, so the JSON around it pushes the message over.
  std::string huge = R"({"cmd":"secret_set","args":{"key":"k","value":")" +
                     std::string(shell::Dispatcher::kMaxMessageBytes, 'x') + "\"}}";
  // Only the start of the text is compared: rfind from position 0 gives 0 exactly when the text
  // begins with the prefix.
  EXPECT_EQ(rejection(huge).rfind("request too large: ", 0), 0U);
  EXPECT_EQ(runs, 0);
}

TEST_F(DispatcherTest, AStringCutInsideASurrogatePairStillArrives) {
  // What JSON.stringify writes for a text cut between the halves of an emoji.
  Answer answer = call(R"({"cmd":"secret_set","args":{"key":"title","value":"hi \ud83d"}})");
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Half a surrogate pair has no UTF-8 form, so U+FFFD, the bytes EF BF BD, takes its place and
  // the rest of the text is kept.
  EXPECT_EQ(answer->value().get<std::string>(), "title=hi \xEF\xBF\xBD");
}

// Misuse of the table is a programming error and throws, unlike bad messages, which are answered
// with a rejection.
TEST(CommandTableTest, TakesAHandlerOnlyForADeclaredCommandOfItsKind) {
  shell::CommandTable table;
  static constexpr std::array kDeclarations = {
      shell::CommandDeclaration{"sync", "p", Execution::main_thread, {"a"}},
      shell::CommandDeclaration{"deferred", "p", Execution::deferred},
      shell::CommandDeclaration{"undeclared_read", "p"},
  };
  table.declare(kDeclarations);
  // Declares "sync" a second time, which is refused as a duplicate.
  EXPECT_THROW(table.declare(std::span(kDeclarations).first(1)), std::logic_error);
  EXPECT_THROW(table.handle("unknown", [](const Args&) { return Answer(Json()); }),
               std::logic_error);
  // The handler's signature has to fit the declared kind: one with a responder is refused for a
  // main-thread command, and one that returns its answer is refused for a deferred command.
  EXPECT_THROW(table.handle("sync", [](const Args&, shell::Responder) {}), std::logic_error);
  EXPECT_THROW(table.handle("deferred", [](const Args&) { return Answer(Json()); }),
               std::logic_error);
  // Also shows that the refused handler above left nothing behind.
  EXPECT_EQ(table.find("sync"), nullptr) << "declared, but without a handler yet";
  table.handle("sync", [](const Args& args) { return Answer(Json(args.text("a"))); });
  ASSERT_NE(table.find("sync"), nullptr);

  // A handler reading a key its declaration does not name is a mistake in the program.
  table.handle("undeclared_read", [](const Args& args) { return Answer(Json(args.text("b"))); });
  const shell::Command* command = table.find("undeclared_read");
  // The key is present in the arguments, so the throw below can only come from its absence in the
  // declaration.
  const Args args(command->declaration, Json{{"b", "x"}});
  EXPECT_THROW((void)command->run(args), std::logic_error);
}

TEST_F(DispatcherTest, MissingArgsMeansAnEmptyObject) {
  EXPECT_EQ(rejection(R"({"cmd":"set_pinned"})"),
            "invalid args `pinned` for command `set_pinned`: missing field `pinned`");
}

TEST_F(DispatcherTest, WorkerCommandsRunOffTheMainThreadAndAnswerOnIt) {
  Answer answer = call(R"({"cmd":"slow_sum","args":{"a":2,"b":40}})");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->value().get<double>(), 42);
  // A bad argument found on a worker is reported with the same wording as one found on the main
  // thread.
  EXPECT_EQ(rejection(R"({"cmd":"slow_sum","args":{"a":2}})"),
            "invalid args `b` for command `slow_sum`: missing field `b`");
}

// Covers three endings of a deferred command: settled from another thread, failed while reading
// its arguments, and returned without settling. The last gets a fixed text, so the page is not
// left waiting.
TEST_F(DispatcherTest, DeferredCommandsSettleFromAnyThreadAndNeverHang) {
  Answer answer = call(R"({"cmd":"later","args":{"text":"hi"}})");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->value().get<std::string>(), "hi!");
  EXPECT_EQ(rejection(R"({"cmd":"later","args":{}})"),
            "invalid args `text` for command `later`: missing field `text`");
  EXPECT_EQ(rejection(R"({"cmd":"forgetful","args":{}})"), "command ended without an answer");
}

}  // namespace
