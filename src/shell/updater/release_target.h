#pragma once

#include <string>

namespace shell {

// The operating system's name in release manifests and endpoints, e.g. "linux".
std::string release_target();

// The processor architecture as the system names it, e.g. "x86_64" or "aarch64".
std::string release_arch();

}  // namespace shell
