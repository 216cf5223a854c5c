#pragma once

#include <cstdint>
#include <string_view>

namespace kestul::local_llm {

// The interface's name for an availability code of the bridge.
std::string_view availability_text(std::int32_t code);

// Those names as the page's type.
inline constexpr std::string_view kAvailabilityType =
    R"("available" | "apple_intelligence_not_enabled" | "model_not_ready" | )"
    R"("device_not_eligible" | "unavailable_unknown")";

}  // namespace kestul::local_llm
