/*
 * Names the platform and the machine's architecture as uname reports it, such as "x86_64".
 */
#include <sys/utsname.h>

#include "shell/updater/release_target.h"

namespace shell {

std::string release_target() { return "linux"; }

std::string release_arch() {
  struct utsname system {};
  return ::uname(&system) == 0 ? system.machine : "unknown";
}

}  // namespace shell
