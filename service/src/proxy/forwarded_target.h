#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

// Where an agent's request goes at the model API: the segments of its path after /api/agent,
// which must begin with v1 and hold no "." or "..", read decoded and encoded again after the
// upstream's own path, and its query as it came. None for any other target.
std::optional<std::string> forwarded_target(std::string_view target,
                                            std::string_view upstream_path);

}  // namespace service
