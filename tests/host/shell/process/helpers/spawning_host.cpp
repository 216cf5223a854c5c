// A stand-in host for the death test: starts one long-running child through the process
// facility, prints the child's pid and runs until it is killed.

#include <glib.h>

#include <cstdio>

#include "shell/process/process_facility.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY-WITH-bin/sh\n", argv[0]);
    return 2;
  }
  shell::ProcessFacility processes(argv[1], {{.program = "bin/sh", .any_use = true}},
                                   [](const shell::ProcessEvent&) {});
  shell::Result<int> child = processes.spawn("bin/sh", {"-c", "exec sleep 300"}, {});
  if (!child) {
    std::fprintf(stderr, "spawn failed: %s\n", child.error().c_str());
    return 1;
  }
  std::printf("%d\n", *child);
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
