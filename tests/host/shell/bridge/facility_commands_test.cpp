// The facilities as the page reaches them: names, permissions and execution of every command,
// and the JSON of arguments, answers and "process" events.

#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/command_table.h"
#include "shell/events/event_hub.h"
#include "shell/opener/opener_commands.h"
#include "shell/paths/path_commands.h"
#include "shell/process/process_commands.h"
#include "shell/secrets/secret_commands.h"
#include "shell/store/store_commands.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

using host_test::run_until;

// Holds the facilities over one temporary directory, with their commands registered in a real
// table. Member order matters: processes_ takes its event sink from events_, and store_ and
// processes_ take paths from dir_, so those must be declared first. payloads_ stands before
// events_ because the handler put on the hub writes to it and must not outlive it.
class FacilityCommandsTest : public testing::Test {
 protected:
  FacilityCommandsTest() {
    // The members are already built when this body runs. The link puts a real shell at bin/sh
    // under the base directory, the one program on the list given to processes_.
    std::filesystem::create_directory(dir_.path() / "bin");
    std::filesystem::create_symlink("/bin/sh", dir_.path() / "bin/sh");
    register_process_commands(table_, processes_);
    register_store_commands(table_, store_);
    register_secret_commands(table_, secrets_);
    register_opener_commands(table_);
    register_path_commands(table_, dir_.path());
    events_.on("process", [this](const Json& payload) { payloads_.push_back(payload); });
  }

  // Runs a command as the dispatcher would, waits for its answer and reads the value the page
  // would get.
  Result<Json> call(const std::string& name, Json args) {
    Answer answer = answer_of(name, std::move(args));
    if (!answer) {
      return Result<Json>::failure(answer.error());
    }
    return answer->value();
  }

  // Failures come back in one form whatever their source: an unknown name, an ArgumentError thrown
  // while the command runs, or the command's own failure. Deferred commands settle their answer
  // through a Responder while the main loop turns; others return it directly.
  Answer answer_of(const std::string& name, Json args) {
    const Command* command = table_.find(name);
    if (command == nullptr) {
      return Answer::failure("no command " + name);
    }
    const Args arguments(command->declaration, std::move(args));
    try {
      if (command->declaration.execution != Execution::deferred) {
        return command->run(arguments);
      }
      std::optional<Answer> answer;
      command->run_deferred(arguments,
                            Responder([&](Answer settled) { answer = std::move(settled); }));
      // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
      // A wait that fails still yields an answer, "never answered".
      EXPECT_TRUE(run_until([&] { return answer.has_value(); }));
      return answer.value_or(Answer::failure("never answered"));
    } catch (const ArgumentError& error) {
      return Answer::failure(error.text);
    }
  }

  host_test::TempDir dir_;
  std::vector<Json> payloads_;  // of the "process" events, in emission order
  // Each script is acknowledged at once, unread. The tests see payloads through the host-side
  // handler added in the constructor, so none of them depends on a page listening.
  EventHub events_{"__pageHost", [](const std::string& /*script*/,
                                    const EventHub::Delivered& delivered) { delivered(); }};
  ProcessFacility processes_{
      dir_.path(), {{.program = "bin/sh", .any_use = true}}, process_event_sink(events_)};
  KeyValueStore store_{dir_.path() / "data"};
  SecretStore secrets_{"dev.kestul.Kestul", "kestul"};
  CommandTable table_;
};

TEST_F(FacilityCommandsTest, HandlesEveryCommandItDeclares) {
  const std::vector<CommandDeclaration> declared = table_.declarations();
  // Without this, an empty table would skip the loop and pass.
  ASSERT_FALSE(declared.empty());
  for (const CommandDeclaration& declaration : declared) {
    EXPECT_NE(table_.find(declaration.name), nullptr) << declaration.name;
  }
}

// Calls made while their file is read on a worker are answered once it is held, in call order,
// each with the contents as the calls before it left them.
TEST_F(FacilityCommandsTest, StoreCallsWaitForTheirFileInCallOrder) {
  // Written before any call names it, so that the first get can find a value that no set put
  // there.
  std::filesystem::create_directories(dir_.path() / "data");
  host_test::write_bytes(dir_.path() / "data" / "w.json", R"({"k": "on disk"})");
  std::vector<std::string> answers;
  auto send = [&](const char* name, Json arguments) {
    const Command* command = table_.find(name);
    // Unlike answer_of, this returns without turning the main loop, so all four calls are under
    // way before any is answered. The Args temporary is gone once run_deferred returns, so a later
    // answer cannot rely on a reference to it.
    command->run_deferred(
        Args(command->declaration, std::move(arguments)),
        Responder([&answers](const Answer& answer) {
          answers.push_back(answer ? answer->text() : "rejected: " + answer.error());
        }));
  };
  const Json path = "w.json";
  send("store|get", {{"path", path}, {"key", "k"}});
  send("store|set", {{"path", path}, {"key", "k"}, {"value", "changed"}});
  send("store|get", {{"path", path}});  // no key
  send("store|get", {{"path", path}, {"key", "k"}});
  EXPECT_TRUE(answers.empty());
  ASSERT_TRUE(run_until([&] { return answers.size() == 4; }));
  // The first get still sees the value from disk although the set was sent before it was answered,
  // and the last sees the set's value. The get without a key is rejected through its Responder in
  // its turn; an exception out of run_deferred would fail the test, as send has no catch.
  EXPECT_EQ(answers,
            (std::vector<std::string>{
                R"("on disk")", "null",
                "rejected: invalid args `key` for command `store|get`: missing field `key`",
                R"("changed")"}));
}

TEST_F(FacilityCommandsTest, StoreAnswersCarryTheValues) {
  const Json path = "s.json";
  EXPECT_EQ(*call("store|load", {{"path", path}}), nullptr);
  EXPECT_EQ(*call("store|set", {{"path", path}, {"key", "b"}, {"value", {{"x", 1}}}}), nullptr);
  EXPECT_EQ(*call("store|set", {{"path", path}, {"key", "a"}, {"value", "text"}}), nullptr);
  EXPECT_EQ(*call("store|get", {{"path", path}, {"key", "b"}}), (Json{{"x", 1}}));
  EXPECT_EQ(*call("store|get", {{"path", path}, {"key", "missing"}}), nullptr);
  EXPECT_EQ(*call("store|save", {{"path", path}}), nullptr);
  // The answer tells whether the key was there: true for the first delete, false for the repeat.
  EXPECT_EQ(*call("store|delete", {{"path", path}, {"key", "a"}}), true);
  EXPECT_EQ(*call("store|delete", {{"path", path}, {"key", "a"}}), false);
  EXPECT_EQ(*call("store|get", {{"path", path}, {"key", "a"}}), nullptr);
  EXPECT_EQ(*call("store|get", {{"path", path}, {"key", "b"}}), (Json{{"x", 1}}));
}

TEST_F(FacilityCommandsTest, FailuresAreRejectionsWithTheirText) {
  Result<Json> bad_name = call("store|load", {{"path", "../x.json"}});
  ASSERT_FALSE(bad_name.ok());
  EXPECT_NE(bad_name.error().find("invalid store name"), std::string::npos);
  Result<Json> bad_path = call("path|resolve_resource", {{"path", "../etc/passwd"}});
  EXPECT_FALSE(bad_path.ok());
  Result<Json> refused_url = call("shell|open", {{"url", "javascript:alert(1)"}});
  ASSERT_FALSE(refused_url.ok());
  EXPECT_NE(refused_url.error().find("javascript:alert(1)"), std::string::npos);
  // All three fields are present, so the refusal concerns the program and not the arguments.
  Result<Json> refused_program =
      call("process|spawn",
           {{"program", "bin/other"}, {"args", Json::array()}, {"env", Json::object()}});
  EXPECT_FALSE(refused_program.ok());
  // Both args and env are absent, and the message names args alone.
  Result<Json> missing_args = call("process|spawn", {{"program", "bin/sh"}});
  ASSERT_FALSE(missing_args.ok());
  EXPECT_EQ(missing_args.error(),
            "invalid args `args` for command `process|spawn`: missing field `args`");
}

TEST_F(FacilityCommandsTest, PathsAnswerAbsolutePathsAsText) {
  // Nothing creates this file, so the answer does not depend on the file existing.
  EXPECT_EQ(*call("path|resolve_resource", {{"path", "resources/sidecar.mjs"}}),
            (dir_.path() / "resources/sidecar.mjs").string());
  EXPECT_TRUE(call("path|home_dir", Json::object())->is_string());
}

TEST_F(FacilityCommandsTest, ProcessEventsReachThePageInOrder) {
  // The shell blocks in read until a line arrives on its input, so it cannot exit before the write
  // below. With hello it prints "got hello" on stdout and "oops" on stderr, then exits with 4.
  Result<Json> pid = call("process|spawn",
                          {{"program", "bin/sh"},
                           {"args", {"-c", "read line; echo \"got $line\"; echo oops >&2; exit 4"}},
                           {"env", Json::object()}});
  ASSERT_TRUE(pid.ok()) << pid.error();
  ASSERT_TRUE(pid->is_number_integer());
  EXPECT_EQ(*call("process|write", {{"pid", *pid}, {"data", "hello\n"}}), nullptr);
  ASSERT_TRUE(
      run_until([&] { return !payloads_.empty() && payloads_.back()["kind"] == "terminated"; }));
  const std::vector<Json>& payloads = payloads_;
  // The two pipes are read independently; within each, order holds and termination is last.
  ASSERT_EQ(payloads.size(), 3U);
  EXPECT_EQ(payloads.back(),
            (Json{{"pid", *pid}, {"kind", "terminated"}, {"code", 4}, {"signal", nullptr}}));
  EXPECT_NE(
      std::ranges::find(payloads, Json{{"pid", *pid}, {"kind", "stdout"}, {"line", "got hello"}}),
      payloads.end());
  EXPECT_NE(std::ranges::find(payloads, Json{{"pid", *pid}, {"kind", "stderr"}, {"line", "oops"}}),
            payloads.end());
  // Forgotten after termination: write and kill answer null without effect.
  EXPECT_EQ(*call("process|write", {{"pid", *pid}, {"data", "late\n"}}), nullptr);
  EXPECT_EQ(*call("process|kill", {{"pid", *pid}}), nullptr);
}

}  // namespace
}  // namespace shell
