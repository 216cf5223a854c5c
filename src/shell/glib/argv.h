#pragma once

#include <span>
#include <string>
#include <vector>

namespace shell {

// A program's command line as GLib's process functions take it: C strings ended by a null.
// `program`, when given, comes first; the pointers point into the arguments, which must
// outlive the array.
inline std::vector<const char*> c_argv(const char* program, std::span<const std::string> args) {
  std::vector<const char*> argv;
  argv.reserve(args.size() + 2);
  if (program != nullptr) {
    argv.push_back(program);
  }
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  return argv;
}

inline std::vector<const char*> c_argv(std::span<const std::string> args) {
  return c_argv(nullptr, args);
}

}  // namespace shell
