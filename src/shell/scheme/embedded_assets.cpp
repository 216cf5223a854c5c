/*
 * Turns a request path into the path of an embedded resource and picks a content type by file
 * suffix. A path has to pass a check of its form before it is joined to the prefix, and the result
 * is returned only if a resource is registered under it.
 */
#include "shell/scheme/embedded_assets.h"

#include <gio/gio.h>

#include <array>
#include <utility>

namespace shell {
namespace {

bool is_plain_path(std::string_view path) {
  if (path.empty() || path.front() != '/') {
    return false;
  }
  // Escapes and back slashes are refused outright rather than decoded.
  if (path.find_first_of("%\\") != std::string_view::npos) {
    return false;
  }
  std::size_t start = 1;
  // An empty segment is accepted only at the very end: "/" and "/a/" pass, while "/a//b" is
  // refused at its second slash.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == ".." || (segment.empty() && end != path.size())) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> EmbeddedAssets::resource_path(std::string_view request_path) const {
  if (!is_plain_path(request_path)) {
    return std::nullopt;
  }
  std::string relative(request_path.substr(1));
  // A request for "/" leaves nothing after the slash and gets the index document.
  if (relative.empty()) {
    relative = index_;
  }
  std::string path = prefix_ + "/" + relative;
  if (g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr) ==
      FALSE) {
    return std::nullopt;
  }
  return path;
}

std::string EmbeddedAssets::content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".map", "application/json"},
  }};
  for (const auto& [suffix, type] : kTypes) {
    // The dot is part of the suffix, so "a.json" does not match ".js", and "app.js.map" gets the
    // type of ".map". Case matters.
    if (path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace shell
