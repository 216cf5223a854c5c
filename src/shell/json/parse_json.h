#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace shell {

// Values nested deeper than this are refused: writing one out again, or comparing it, recurses
// once a level, and a text of a few megabytes could otherwise exhaust the stack.
constexpr std::size_t kMaxJsonDepth = 1024;

// Parses JSON text from outside the program (the page's requests, stored files) into an
// nlohmann value, as Value::parse(text) does, with the same values and the same parse_error
// texts on bad input; only faster, and more forgiving in one way: an escaped UTF-16 surrogate
// without its other half (what JavaScript writes for a string cut inside a pair) is read as
// U+FFFD instead of failing the whole text. Nesting deeper than kMaxJsonDepth is a parse_error.
template <typename Value>
Value parse_json(std::string_view text);

// What went wrong and where, from a parse_error of parse_json: its text without the
// "[json.exception…]" tag.
std::string parse_problem(const nlohmann::json::parse_error& error);

extern template nlohmann::json parse_json<nlohmann::json>(std::string_view text);
extern template nlohmann::ordered_json parse_json<nlohmann::ordered_json>(std::string_view text);

}  // namespace shell
