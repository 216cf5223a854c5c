#include <gio/gio.h>
#include <glib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <string_view>
#include <utility>

#include "shell/glib/argv.h"
#include "shell/process/child_process.h"
#include "shell/process/process_facility.h"
#include "shell/process/program_scope.h"

namespace shell {
namespace {

// Runs in the child between fork and exec (async-signal-safe calls only): the kernel kills the
// child when the thread that forked it (the host's main thread) ends, however the host ends.
void die_with_host(gpointer host_pid) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != GPOINTER_TO_INT(host_pid)) {
    _exit(1);  // the host ended before the death signal was armed
  }
  // The host ignores SIGPIPE; the child starts with the default like any other program.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, nullptr);
}

Status check_environment(const std::map<std::string, std::string>& env) {
  for (const auto& [name, value] : env) {
    if (name.empty() || name.find('=') != std::string::npos) {
      return Status::failure("invalid environment variable name `" + name + "`");
    }
  }
  return success();
}

}  // namespace

struct ProcessFacility::Impl {
  ProgramScope scope;
  EventSink sink;
  std::map<int, std::shared_ptr<ChildProcess>> children;

  // After termination the child is forgotten: writes succeed without effect, kills do nothing.
  void forget(int pid) {
    auto found = children.find(pid);
    if (found == children.end()) {
      return;
    }
    std::shared_ptr<ChildProcess> child = std::move(found->second);
    children.erase(found);
    child->forget();
  }
};

ProcessFacility::ProcessFacility(std::filesystem::path base, std::vector<ProgramRule> programs,
                                 EventSink sink)
    : impl_(std::make_unique<Impl>(
          Impl{ProgramScope(std::move(base), std::move(programs)), std::move(sink), {}})) {
  // A write to a child that closed its input must fail as an error, not end the host.
  std::signal(SIGPIPE, SIG_IGN);
}

ProcessFacility::~ProcessFacility() {
  while (!impl_->children.empty()) {
    const int pid = impl_->children.begin()->first;
    impl_->children.begin()->second->kill();
    impl_->forget(pid);
  }
}

Result<int> ProcessFacility::spawn(const std::string& program, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env) {
  Result<std::filesystem::path> path = impl_->scope.resolve(program, args, env);
  if (!path) {
    return Result<int>::failure(path.error());
  }
  if (Status checked = check_environment(env); !checked) {
    return Result<int>::failure(checked.error());
  }
  UniqueStrv environment(g_get_environ());
  for (const auto& [name, value] : env) {
    environment.reset(g_environ_setenv(environment.release(), name.c_str(), value.c_str(), TRUE));
  }
  std::vector<const char*> argv = c_argv(path->c_str(), args);
  // The child is reaped by the facility's own watch, never by GLib behind its back: its pid
  // stays valid (a pid read back from GSubprocess is gone once a quick child was reaped).
  GPid pid = 0;
  ChildProcess::Pipes pipes;
  UniqueError error;
  if (g_spawn_async_with_pipes_and_fds(
          nullptr, argv.data(), environment.get(),
          static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CLOEXEC_PIPES),
          die_with_host, GINT_TO_POINTER(getpid()), -1, -1, -1, nullptr, nullptr, 0, &pid,
          &pipes.stdin_fd, &pipes.stdout_fd, &pipes.stderr_fd, out(error)) == FALSE) {
    return Result<int>::failure(error->message);
  }
  impl_->children.emplace(pid,
                          ChildProcess::start(pid, pipes, impl_->sink,
                                              [impl = impl_.get(), pid] { impl->forget(pid); }));
  return pid;
}

void ProcessFacility::write(int pid, std::string data, WriteDone done) {
  auto found = impl_->children.find(pid);
  if (found == impl_->children.end()) {
    done(success());
    return;
  }
  found->second->write(std::move(data), std::move(done));
}

void ProcessFacility::kill(int pid) {
  if (auto found = impl_->children.find(pid); found != impl_->children.end()) {
    found->second->kill();
  }
}

}  // namespace shell
