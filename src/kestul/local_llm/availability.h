#pragma once

#include <cstdint>
#include <string_view>

namespace kestul::local_llm {

// The interface's name for an availability code of the bridge.
std::string_view availability_text(std::int32_t code);

}  // namespace kestul::local_llm
