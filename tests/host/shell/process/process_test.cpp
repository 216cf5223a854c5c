/*
 * Runs real child processes through a ProcessFacility and checks the events it reports, its writes
 * to their input, and what it refuses to start. Events arrive while the main loop runs and are
 * collected in one list, which the helpers filter by pid, so a test spawns, turns the loop until a
 * condition holds and then examines the list. Termination must be a child's last event, so once it
 * is there the child's output is complete. The last test uses a separate host process, because the
 * host itself has to be killed.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "shell/process/process_facility.h"
#include "support/main_loop.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

using host_test::run_pending;
using host_test::run_until;
using Kind = ProcessEvent::Kind;

// A facility whose scope holds one program, "bin/sh" (the system shell), recording every event.
class ProcessTest : public testing::Test {
 protected:
  // The facility member already exists when this body runs; the link only has to be there before
  // the first spawn.
  ProcessTest() {
    std::filesystem::create_directory(dir_.path() / "bin");
    std::filesystem::create_symlink("/bin/sh", dir_.path() / "bin/sh");
  }

  int spawn_shell(const std::string& script, const std::vector<std::string>& extra_args = {},
                  const std::map<std::string, std::string>& env = {}) {
    // With -c the shell takes the word after the script as $0, so "sh" fills that place and
    // extra_args start at $1.
    std::vector<std::string> args{"-c", script, "sh"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    Result<int> pid = processes_.spawn("bin/sh", args, env);
    EXPECT_TRUE(pid.ok()) << (pid.ok() ? "" : pid.error());
    // The expectation above does not end the test, so a failed spawn still needs a value; -1
    // matches no child's events.
    return pid.ok() ? *pid : -1;
  }

  [[nodiscard]] bool terminated(int pid) const {
    return std::ranges::any_of(events_, [pid](const ProcessEvent& event) {
      return event.pid == pid && event.kind == Kind::terminated;
    });
  }

  void wait_for_termination(int pid) {
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(run_until([&] { return terminated(pid); }));
  }

  [[nodiscard]] std::vector<std::string> lines(int pid, Kind kind) const {
    std::vector<std::string> out;
    for (const ProcessEvent& event : events_) {
      if (event.pid == pid && event.kind == kind) {
        out.push_back(event.text);
      }
    }
    return out;
  }

  [[nodiscard]] std::vector<ProcessEvent> events_of(int pid) const {
    std::vector<ProcessEvent> out;
    std::ranges::copy_if(events_, std::back_inserter(out),
                         [pid](const ProcessEvent& event) { return event.pid == pid; });
    return out;
  }

  host_test::TempDir dir_;
  std::vector<ProcessEvent> events_;
  // Declared last because it is built from dir_ and its callback writes to events_. Members are
  // destroyed in reverse order, so the facility goes before either of them.
  ProcessFacility processes_{dir_.path(),
                             {{.program = "bin/sh", .any_use = true}},
                             [this](const ProcessEvent& event) { events_.push_back(event); }};
};

TEST_F(ProcessTest, DeliversStdoutAndStderrAsLinesIncludingAFinalLineWithoutLineFeed) {
  const int pid = spawn_shell(R"(printf 'one\ntwo\n\nthree'; printf 'err1\nerr2' >&2)");
  wait_for_termination(pid);
  // The two streams are compared separately, since they are separate pipes and the order between
  // them is not fixed.
  EXPECT_EQ(lines(pid, Kind::stdout_line), (std::vector<std::string>{"one", "two", "", "three"}));
  EXPECT_EQ(lines(pid, Kind::stderr_line), (std::vector<std::string>{"err1", "err2"}));
}

TEST_F(ProcessTest, DeliversALineOfSeveralMegabytesWhole) {
  // Three million bytes are far more than a pipe holds, so the line must be put together from many
  // reads.
  const int pid = spawn_shell(R"(head -c 3000000 /dev/zero | tr '\0' x; printf '\nend\n')");
  wait_for_termination(pid);
  const std::vector<std::string> out = lines(pid, Kind::stdout_line);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0], std::string(3000000, 'x'));
  EXPECT_EQ(out[1], "end");
}

TEST_F(ProcessTest, ReplacesInvalidUtf8InsteadOfDroppingIt) {
  // The octal escapes are raw bytes: \377 is FF, which is never valid; \303 before a line feed is
  // a character cut short; \303\251 is a whole "é".
  const int pid = spawn_shell(R"(printf 'ok\377bad\n\303\ncaf\303\251\n')");
  wait_for_termination(pid);
  const std::vector<std::string> expected{
      "ok\uFFFD"
      "bad",
      "\uFFFD", "café"};
  EXPECT_EQ(lines(pid, Kind::stdout_line), expected);
}

TEST_F(ProcessTest, ReportsTerminationWithTheExitCodeAfterEveryLine) {
  const int pid =
      spawn_shell("i=0; while [ $i -lt 3000 ]; do echo line$i; i=$((i+1)); done; exit 3");
  wait_for_termination(pid);
  const std::vector<ProcessEvent> events = events_of(pid);
  // 3000 lines and one termination; nothing may be lost, repeated or reported after the end.
  ASSERT_EQ(events.size(), 3001U);
  for (std::size_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(events[i].kind, Kind::stdout_line);
    ASSERT_EQ(events[i].text, "line" + std::to_string(i));
  }
  EXPECT_EQ(events.back().kind, Kind::terminated);
  EXPECT_EQ(events.back().code, 3);
  EXPECT_EQ(events.back().signal, std::nullopt);
}

// A child may end, and be reaped, before spawn has even returned; it still has its pid and
// its termination.
TEST_F(ProcessTest, ChildrenThatEndAtOnceStillReportTheirTermination) {
  constexpr int kChildren = 100;
  std::vector<int> pids;
  pids.reserve(kChildren);
  // The test does not turn the main loop between spawns, so children can pile up that have ended
  // but whose termination is not yet reported.
  for (int i = 0; i < kChildren; ++i) {
    pids.push_back(spawn_shell("exit 7"));
  }
  for (const int pid : pids) {
    ASSERT_GT(pid, 0);
    wait_for_termination(pid);
    const std::vector<ProcessEvent> events = events_of(pid);
    // The script prints nothing, so the termination is the only event.
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].code, 7);
  }
}

TEST_F(ProcessTest, WaitsForOutputThatOutlivesTheChildBeforeReportingTermination) {
  // The background job keeps both pipes open after the shell itself has exited.
  const int pid = spawn_shell("(sleep 0.5; echo late; echo late-err >&2) & exit 0");
  wait_for_termination(pid);
  const std::vector<ProcessEvent> events = events_of(pid);
  // Two late lines and the termination, which must come last although the shell exited about half
  // a second before the lines were written.
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events.back().kind, Kind::terminated);
  EXPECT_EQ(events.back().code, 0);
  EXPECT_EQ(lines(pid, Kind::stdout_line), std::vector<std::string>{"late"});
  EXPECT_EQ(lines(pid, Kind::stderr_line), std::vector<std::string>{"late-err"});
}

TEST_F(ProcessTest, ReportsTheSignalThatEndedTheChild) {
  const int pid = spawn_shell("kill -TERM $$");
  wait_for_termination(pid);
  // A child ended by a signal has no exit code; just one of the two fields is set.
  EXPECT_EQ(events_of(pid).back().code, std::nullopt);
  EXPECT_EQ(events_of(pid).back().signal, SIGTERM);
}

TEST_F(ProcessTest, KillEndsTheChildAndTheTerminatedChildIsForgotten) {
  // With exec, sleep takes over the shell's pid, so the kill reaches it directly and leaves no
  // sleeping process behind.
  const int pid = spawn_shell("echo ready; exec sleep 300");
  ASSERT_TRUE(run_until([&] { return !lines(pid, Kind::stdout_line).empty(); }));
  processes_.kill(pid);
  wait_for_termination(pid);
  EXPECT_EQ(events_of(pid).back().signal, SIGKILL);

  // A pid whose termination was reported is no longer known: a write to it reports success without
  // reaching anyone, a kill does nothing, and neither adds an event.
  const std::size_t events_before = events_.size();
  std::optional<Status> written;
  processes_.write(pid, "into the void\n", [&](Status status) { written = std::move(status); });
  processes_.kill(pid);
  run_pending();
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->ok());
  EXPECT_EQ(events_.size(), events_before);
}

TEST_F(ProcessTest, WritesArriveWholeAndInOrderWithoutBlockingTheMainLoop) {
  // The child reads nothing until the test lets it; the writes together are far bigger than a
  // pipe's buffer, so they cannot complete before that.
  const std::filesystem::path go = dir_.path() / "go";
  // The path arrives as $1. Once the file exists, cat replaces the shell and echoes its input,
  // which shows what was received and in what order.
  const int pid =
      spawn_shell("while [ ! -e \"$1\" ]; do sleep 0.01; done; exec cat", {go.string()});
  constexpr int kWrites = 8;
  constexpr int kLinesPerWrite = 4000;
  std::vector<std::string> expected;
  std::vector<int> completed;
  for (int w = 0; w < kWrites; ++w) {
    std::string block;
    for (int l = 0; l < kLinesPerWrite; ++l) {
      // Each line carries the numbers of its write and its line, so a lost, mixed or reordered
      // piece shows up in the comparison. One block is over 200,000 bytes.
      expected.push_back("write " + std::to_string(w) + " line " + std::to_string(l) +
                         std::string(40, '.'));
      block += expected.back() + "\n";
    }
    processes_.write(pid, block, [&completed, w](const Status& status) {
      EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error());
      completed.push_back(w);
    });
  }
  // The idle callback can run only if the writes above returned and the loop is free to turn. That
  // no write has completed by then shows they were really pending.
  bool loop_ran = false;
  g_idle_add_once([](gpointer ran) { *static_cast<bool*>(ran) = true; }, &loop_ran);
  ASSERT_TRUE(run_until([&] { return loop_ran; }));
  EXPECT_TRUE(completed.empty());

  host_test::write_bytes(go, "");
  ASSERT_TRUE(run_until([&] {
    // Both are awaited because a write can complete before cat has echoed all of it.
    return completed.size() == kWrites && lines(pid, Kind::stdout_line).size() == expected.size();
  }));
  EXPECT_EQ(completed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(lines(pid, Kind::stdout_line), expected);
  // The child's input is still open, so cat would go on waiting for more and not end by itself.
  processes_.kill(pid);
  wait_for_termination(pid);
}

TEST_F(ProcessTest, AWriteToAChildThatClosedItsInputFailsWithTheReason) {
  // The line is printed after the shell has closed its input, so once it arrives no reader is left
  // and the write must fail.
  const int pid = spawn_shell("exec 0<&-; echo closed; exec sleep 300");
  ASSERT_TRUE(run_until([&] { return !lines(pid, Kind::stdout_line).empty(); }));
  std::optional<Status> written;
  processes_.write(pid, "nobody reads this\n", [&](Status status) { written = std::move(status); });
  ASSERT_TRUE(run_until([&] { return written.has_value(); }));
  ASSERT_FALSE(written->ok());
  EXPECT_NE(written->error().find("Broken pipe"), std::string::npos) << written->error();
  processes_.kill(pid);
  wait_for_termination(pid);
}

TEST_F(ProcessTest, PassesArgumentsWithoutAShellAndAddsToTheHostEnvironment) {
  g_setenv("KESTUL_TEST_INHERITED", "from the host", TRUE);
  // The argument holds characters that a shell would expand or split. It must come out of $1
  // unchanged, next to one variable added for this child and one inherited from the host.
  const int pid =
      spawn_shell(R"(printf '%s|%s|%s\n' "$1" "$KESTUL_TEST_EXTRA" "$KESTUL_TEST_INHERITED")",
                  {"spaces; $(not run) *"}, {{"KESTUL_TEST_EXTRA", "extra value"}});
  wait_for_termination(pid);
  EXPECT_EQ(lines(pid, Kind::stdout_line),
            std::vector<std::string>{"spaces; $(not run) *|extra value|from the host"});
}

TEST_F(ProcessTest, RefusesProgramsOutsideTheScope) {
  // The name must match the scope's entry as written. "bin/./sh" leads to the same file as
  // "bin/sh" and is refused all the same.
  for (const char* program : {"bin/other", "/bin/sh", "bin/./sh", "../bin/sh", "sh", ""}) {
    Result<int> pid = processes_.spawn(program, {"-c", "true"}, {});
    ASSERT_FALSE(pid.ok()) << program;
    EXPECT_NE(pid.error().find("not in the scope"), std::string::npos) << pid.error();
  }
  // Turns the loop so that an event from a child started by mistake could still show up.
  run_pending();
  EXPECT_TRUE(events_.empty());
}

TEST_F(ProcessTest, RefusesEnvironmentNamesThatCannotBeSet) {
  // An environment entry is stored as NAME=value, so a name can be neither empty nor contain "=".
  for (const char* name : {"", "A=B"}) {
    Result<int> pid = processes_.spawn("bin/sh", {"-c", "true"}, {{name, "x"}});
    EXPECT_FALSE(pid.ok()) << name;
  }
}

// The child must die with the host even when the host gets no chance to clean up: a helper
// host spawns a long-running child through the facility and is killed with SIGKILL.
TEST(ProcessHostDeathTest, ChildDiesWhenTheHostIsKilled) {
  host_test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "bin");
  std::filesystem::create_symlink("/bin/sh", dir.path() / "bin/sh");
  host_test::Helper host({SPAWNING_HOST_HELPER, dir.path().string()});
  // The helper prints the pid only after a successful spawn, so reading the line also waits until
  // the child exists.
  const pid_t child = std::stoi(host.read_line());
  ASSERT_TRUE(host_test::alive(child));

  host.kill_and_reap();
  // The child belongs to the killed host, not to this process, so it cannot be waited for as a
  // child and is watched by its pid.
  EXPECT_TRUE(host_test::wait_until_dead(child)) << "child " << child << " outlived its host";
  if (host_test::alive(child)) {
    ::kill(child, SIGKILL);  // leave nothing behind when the test fails
  }
}

}  // namespace
}  // namespace shell
