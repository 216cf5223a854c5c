#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Maps request paths of the interface's scheme onto the files compiled into the executable.
// Only embedded files can be reached: no parent segments, no escapes, no file system.
class EmbeddedAssets {
 public:
  EmbeddedAssets(std::string resource_prefix, std::string index_document)
      : prefix_(std::move(resource_prefix)), index_(std::move(index_document)) {}

  // The resource path for a request path, or nothing when the path is not a plain path below
  // the root or names no embedded file.
  [[nodiscard]] std::optional<std::string> resource_path(std::string_view request_path) const;
  [[nodiscard]] static std::string content_type(std::string_view path);

 private:
  std::string prefix_;
  std::string index_;
};

}  // namespace shell
