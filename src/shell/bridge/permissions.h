#pragma once

#include <set>
#include <string>
#include <string_view>

namespace shell {

// The operations the page may use. Every call is checked against it before any handler runs;
// what it does not grant is refused (default deny).
class PermissionSet {
 public:
  explicit PermissionSet(std::set<std::string, std::less<>> granted)
      : granted_(std::move(granted)) {}
  [[nodiscard]] bool grants(std::string_view permission) const {
    return granted_.contains(permission);
  }

 private:
  std::set<std::string, std::less<>> granted_;
};

}  // namespace shell
