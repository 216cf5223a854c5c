#pragma once

#include <stop_token>
#include <string>

#include "shell/core/result.h"
#include "shell/updater/file_descriptor.h"

namespace shell {

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// GET over HTTP or HTTPS, following redirects. Any answer is a value, whatever its status;
// only a failed transfer is a failure. A stop request ends the transfer as a failure.
Result<HttpAnswer> http_get(const std::string& url, std::stop_token stop);

// GET into an anonymous temporary file, which nothing else can open and which goes away when
// its descriptor is closed. A status outside 200-299 is a failure.
Result<FileDescriptor> http_download(const std::string& url, std::stop_token stop);

}  // namespace shell
