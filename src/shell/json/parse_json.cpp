#include "shell/json/parse_json.h"

#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace shell {
namespace {

// A parser keeps its buffers for the next text; beyond this size they are not worth keeping.
constexpr std::size_t kReusedCapacity = std::size_t{1} << 20;

template <typename Value>
Value to_value(simdjson::dom::element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
      Value object = Value::object();
      for (simdjson::dom::key_value_pair member : simdjson::dom::object(element)) {
        // Like nlohmann's parser: a repeated key keeps its last value.
        object[std::string(member.key)] = to_value<Value>(member.value);
      }
      return object;
    }
    case simdjson::dom::element_type::ARRAY: {
      Value array = Value::array();
      for (simdjson::dom::element item : simdjson::dom::array(element)) {
        array.push_back(to_value<Value>(item));
      }
      return array;
    }
    case simdjson::dom::element_type::STRING:
      return std::string(std::string_view(element));
    case simdjson::dom::element_type::INT64: {
      // nlohmann reads integers without a sign as unsigned.
      const auto number = std::int64_t(element);
      return number >= 0 ? Value(static_cast<std::uint64_t>(number)) : Value(number);
    }
    case simdjson::dom::element_type::UINT64:
      return std::uint64_t(element);
    case simdjson::dom::element_type::DOUBLE:
      return double(element);
    case simdjson::dom::element_type::BOOL:
      return bool(element);
    case simdjson::dom::element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

template <typename Value>
std::optional<Value> parse_fast(simdjson::dom::parser& parser, std::string_view text) {
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  return to_value<Value>(root);
}

template <typename Value>
std::optional<Value> parse_fast(std::string_view text) {
  if (text.size() <= kReusedCapacity) {
    thread_local simdjson::dom::parser reused;
    return parse_fast<Value>(reused, text);
  }
  simdjson::dom::parser once;
  return parse_fast<Value>(once, text);
}

// nlohmann's parser, which also words the errors, refusing nesting past the limit as it goes.
template <typename Value>
Value parse_checked(std::string_view text) {
  return Value::parse(text, [](int depth, nlohmann::json::parse_event_t event, Value& /*parsed*/) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= kMaxJsonDepth) {
      throw nlohmann::json::parse_error::create(
          101, 0, "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", nullptr);
    }
    return true;
  });
}

// The UTF-16 code unit of the escape "\uXXXX" starting at `at`, if there is one.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  constexpr std::size_t kLength = 6;
  if (at + kLength > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
    return std::nullopt;
  }
  unsigned unit = 0;
  const char* digits = text.data() + at + 2;
  constexpr int kHex = 16;
  auto [end, error] = std::from_chars(digits, digits + 4, unit, kHex);
  if (error != std::errc() || end != digits + 4) {
    return std::nullopt;
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with every escaped surrogate that lacks its other half written as "\ufffd"; none
// when there is no such escape. Backslashes appear only in strings' escapes in valid JSON, so
// stepping from escape to escape is enough to tell "\\ud800" (a backslash, then text) apart.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
  constexpr std::size_t kEscape = 6;
  std::string repaired;
  std::size_t copied = 0;
  std::size_t at = text.find('\\');
  while (at != std::string_view::npos) {
    const std::optional<unsigned> unit = escaped_unit(text, at);
    if (!unit) {
      at = text.find('\\', at + 2);  // any other escape is two characters
      continue;
    }
    if (is_high_surrogate(*unit)) {
      if (auto next = escaped_unit(text, at + kEscape); next && is_low_surrogate(*next)) {
        at = text.find('\\', at + 2 * kEscape);
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      repaired.append(text.substr(copied, at - copied));
      repaired += "\\ufffd";
      copied = at + kEscape;
    }
    at = text.find('\\', at + kEscape);
  }
  if (copied == 0) {
    return std::nullopt;
  }
  repaired.append(text.substr(copied));
  return repaired;
}

}  // namespace

std::string parse_problem(const nlohmann::json::parse_error& error) {
  std::string_view text = error.what();
  if (auto tag_end = text.find("] "); text.starts_with('[') && tag_end != std::string::npos) {
    text.remove_prefix(tag_end + 2);
  }
  return std::string(text);
}

template <typename Value>
Value parse_json(std::string_view text) {
  if (std::optional<Value> parsed = parse_fast<Value>(text)) {
    return std::move(*parsed);
  }
  if (std::optional<std::string> repaired = without_lone_surrogates(text)) {
    if (std::optional<Value> parsed = parse_fast<Value>(*repaired)) {
      return std::move(*parsed);
    }
    return parse_checked<Value>(*repaired);
  }
  // simdjson refuses some texts nlohmann takes (integers beyond 64 bits, which nlohmann reads
  // as doubles); nlohmann also words the errors.
  return parse_checked<Value>(text);
}

template nlohmann::json parse_json<nlohmann::json>(std::string_view text);
template nlohmann::ordered_json parse_json<nlohmann::ordered_json>(std::string_view text);

}  // namespace shell
