#pragma once

#include <gio/gio.h>
#include <glib.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/glib/argv.h"
#include "shell/glib/holders.h"

namespace host_test {

// A helper program started by a test, with its standard output readable line by line.
class Helper {
 public:
  explicit Helper(const std::vector<std::string>& argv) {
    std::vector<const char*> args = shell::c_argv(argv);
    shell::UniqueError error;
    process_ = shell::Ref<GSubprocess>::adopt(
        g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, shell::out(error)));
    if (!process_) {
      throw std::runtime_error(error->message);
    }
    output_ = shell::Ref<GDataInputStream>::adopt(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  ~Helper() { kill_and_reap(); }

  // The next line of output; empty at the end of the output.
  std::string read_line() {
    const shell::UniqueChars line(
        g_data_input_stream_read_line(output_.get(), nullptr, nullptr, nullptr));
    return line ? std::string(line.get()) : std::string();
  }

  void kill_and_reap() {
    g_subprocess_force_exit(process_.get());
    g_subprocess_wait(process_.get(), nullptr, nullptr);
  }

 private:
  shell::Ref<GSubprocess> process_;
  shell::Ref<GDataInputStream> output_;
};

// Running and not a zombie: a killed process whose new parent does not reap it counts as dead.
inline bool alive(pid_t pid) {
  if (::kill(pid, 0) != 0) {
    return false;
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field;
  std::string name;
  char state = 'X';
  stat >> pid_field >> name >> state;
  return stat && state != 'Z' && state != 'X';
}

inline bool wait_until_dead(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (alive(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !alive(pid);
}

}  // namespace host_test
