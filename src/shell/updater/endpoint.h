#pragma once

#include <map>
#include <string>
#include <string_view>

namespace shell {

// The endpoint with each placeholder "{{name}}" replaced by its value, percent-encoded. The
// URL-encoded spelling "%7B%7Bname%7D%7D" (hex digits in either case) is a placeholder too.
// Placeholders without a value are left as they are.
std::string fill_endpoint(std::string_view endpoint,
                          const std::map<std::string, std::string, std::less<>>& values);

}  // namespace shell
