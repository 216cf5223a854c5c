#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/result.h"
#include "shell/process/program_scope.h"

namespace shell {

// Something a spawned program did, reported in the order it happened: output lines, then an
// error if reading failed, and last its termination.
struct ProcessEvent {
  enum class Kind { stdout_line, stderr_line, error, terminated };
  int pid = 0;
  Kind kind = Kind::stdout_line;
  std::string text{};           // the line without its line feed (valid UTF-8), or the error
  std::optional<int> code{};    // terminated: the exit status, when the program exited
  std::optional<int> signal{};  // terminated: the signal that ended it, when one did
};

// Starts programs that ship with the application, by argument vector (no shell), and reports
// their output line by line. Only programs of the scope may be started; children are killed
// when the host goes away, also when it is killed itself. Main thread only: a child's death
// signal is tied to the thread that started it.
class ProcessFacility {
 public:
  using EventSink = std::function<void(const ProcessEvent&)>;
  using WriteDone = std::function<void(Status)>;

  // The programs, such as "binaries/runtime", and their paths are relative to `base`.
  ProcessFacility(std::filesystem::path base, std::vector<ProgramRule> programs, EventSink sink);
  ProcessFacility(const ProcessFacility&) = delete;
  ProcessFacility& operator=(const ProcessFacility&) = delete;
  ~ProcessFacility();  // kills the children still running

  // Starts a program of the scope, as its rule allows, with the host's environment plus `env`;
  // yields its pid. Nothing starts when the scope refuses.
  Result<int> spawn(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env);
  // Writes the whole text to the child's standard input, after every earlier write to it,
  // without blocking. `done` runs on the main loop when the write completed or failed; for a
  // child that has terminated (or never was) it succeeds at once, without effect.
  void write(int pid, std::string data, WriteDone done);
  // SIGKILL; nothing for a child that has terminated.
  void kill(int pid);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
