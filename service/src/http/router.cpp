/*
 * Stores routes and resolves a method and path to one of them. The Route that find returns points
 * into the router's own containers, so routes are to be added before requests are looked up: a
 * later prefix could move the stored handlers.
 */
#include "http/router.h"

#include "http/limits.h"

namespace service {

void Router::get(std::string path, Handler handler) {
  // emplace keeps the first handler when a path is added twice.
  gets_.emplace(std::move(path), std::move(handler));
}

void Router::post(std::string path, Handler handler, Admission admission) {
  posts_.emplace(std::move(path), Post{std::move(handler), std::move(admission)});
}

void Router::prefix(std::string path_prefix, std::size_t body_limit, AsyncHandler handler) {
  prefixes_.emplace_back(std::move(path_prefix), body_limit, std::move(handler));
}

Router::Route Router::find(std::string_view method, std::string_view path) const {
  // Prefixes come before exact paths, and the first one added that matches wins; "/a" also matches
  // "/ab".
  for (const auto& [path_prefix, body_limit, handler] : prefixes_) {
    if (path.starts_with(path_prefix)) {
      return {.async_handler = &handler, .body_limit = body_limit};
    }
  }
  if (method == "POST") {
    const auto found = posts_.find(path);
    if (found == posts_.end()) {
      return {};
    }
    const Post& post = found->second;
    return {.handler = &post.handler,
            .admission = post.admission ? &post.admission : nullptr,
            .body_limit = kMaxRequestBodyBytes};
  }
  if (method != "GET" && method != "HEAD") {
    return {};
  }
  const auto found = gets_.find(path);
  if (found == gets_.end()) {
    return {};
  }
  return {.handler = &found->second, .body_limit = kMaxRequestBodyBytes};
}

}  // namespace service
