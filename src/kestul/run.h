#pragma once

namespace kestul {

// Builds the application from its fixed configuration and runs it; returns the exit status.
int run(int argc, char** argv);

}  // namespace kestul
