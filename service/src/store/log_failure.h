#pragma once

#include <string_view>

namespace service {

// Writes what went wrong in the store to standard error as one line "[store] …". Its texts
// come from the database and hold no secret.
void log_store_failure(std::string_view problem);

}  // namespace service
