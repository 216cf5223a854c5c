#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"
#include "http/response.h"

namespace service {

// Cross-origin access for the desktop program's page (app://localhost), whose JSON POSTs with
// an x-api-key header make the web view ask first.
class Cors {
 public:
  explicit Cors(std::vector<std::string> allowed_origins);

  // Adds the headers an allowed origin gets; answers a preflight (204 for an allowed origin,
  // 403 for any other) and then returns true.
  bool apply(const Request& request, Response& response) const;

  [[nodiscard]] bool allows(std::string_view origin) const;

 private:
  std::vector<std::string> allowed_origins_;
};

}  // namespace service
