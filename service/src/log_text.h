#pragma once

#include <string>
#include <string_view>

namespace service {

// Outside text as one line of the log: control characters become '?', so that a request's path
// or a peer's message cannot forge lines of its own.
std::string loggable(std::string_view text);

}  // namespace service
