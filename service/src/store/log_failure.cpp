/*
 * Runs the text through loggable before it reaches standard error behind its tag.
 */
#include "store/log_failure.h"

#include <cstdio>

#include "log_text.h"

namespace service {

void log_store_failure(std::string_view problem) {
  std::fprintf(stderr, "[store] %s\n", loggable(problem).c_str());
}

}  // namespace service
