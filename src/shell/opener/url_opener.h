#pragma once

#include <functional>
#include <string>

#include "shell/core/result.h"

namespace shell {

// Whether an address may go to the desktop: mailto:, tel:, http: and https: addresses only,
// as the pattern ^((mailto:\w+)|(tel:\+?\w+)|(https?://\w+)).+ states, with no control
// characters or white space anywhere in it.
Status check_openable_url(const std::string& url);

// Opens an address with the desktop's default handler, after check_openable_url. Main thread.
// `done` gets the refusal at once, or the outcome of the launch later on the main loop.
void open_url(const std::string& url, std::function<void(Status)> done);

}  // namespace shell
