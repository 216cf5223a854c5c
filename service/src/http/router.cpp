#include "http/router.h"

#include "http/limits.h"

namespace service {

void Router::get(std::string path, Handler handler) {
  gets_.emplace(std::move(path), std::move(handler));
}

void Router::post(std::string path, Handler handler) {
  posts_.emplace(std::move(path), std::move(handler));
}

void Router::prefix(std::string path_prefix, std::size_t body_limit, AsyncHandler handler) {
  prefixes_.emplace_back(std::move(path_prefix), body_limit, std::move(handler));
}

Router::Route Router::find(std::string_view method, std::string_view path) const {
  for (const auto& [path_prefix, body_limit, handler] : prefixes_) {
    if (path.starts_with(path_prefix)) {
      return {.async_handler = &handler, .body_limit = body_limit};
    }
  }
  const auto& routes = method == "POST" ? posts_ : gets_;
  if (method != "GET" && method != "HEAD" && method != "POST") {
    return {};
  }
  const auto found = routes.find(path);
  if (found == routes.end()) {
    return {};
  }
  return {.handler = &found->second, .body_limit = kMaxRequestBodyBytes};
}

}  // namespace service
