#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace host_test {

inline constexpr const char* kBurstFile = "burst.json";

// State number `counter` of the crash test: a payload whose size and letter follow from the
// counter, and the counter once more after it.
inline nlohmann::json burst_state(long counter) {
  constexpr long kStep = 150000;
  const auto size = static_cast<std::size_t>((counter % 7 + 1) * kStep);
  const char letter = static_cast<char>('a' + counter % 26);
  return nlohmann::json{
      {"counter", counter}, {"payload", std::string(size, letter)}, {"tail", counter}};
}

}  // namespace host_test
