#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace shell {

// Parses JSON text into an nlohmann value, as Value::parse(text) does, with the same results
// and the same parse_error on bad input; only faster. nlohmann's own lexer reads a character
// at a time, which makes long strings (a thread of messages, a large file) its slowest case.
template <typename Value>
Value parse_json(std::string_view text);

extern template nlohmann::json parse_json<nlohmann::json>(std::string_view text);
extern template nlohmann::ordered_json parse_json<nlohmann::ordered_json>(std::string_view text);

}  // namespace shell
