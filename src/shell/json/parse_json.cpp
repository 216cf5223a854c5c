#include "shell/json/parse_json.h"

#include <simdjson.h>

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

}  // namespace

template <typename Value>
Value parse_json(std::string_view text) {
  std::optional<Value> parsed;
  if (text.size() <= kReusedCapacity) {
    thread_local simdjson::dom::parser reused;
    parsed = parse_fast<Value>(reused, text);
  } else {
    simdjson::dom::parser once;
    parsed = parse_fast<Value>(once, text);
  }
  // simdjson refuses some texts nlohmann takes (integers beyond 64 bits, which nlohmann
  // reads as doubles; nesting deeper than 1024); nlohmann also words the errors.
  return parsed ? std::move(*parsed) : Value::parse(text);
}

template nlohmann::json parse_json<nlohmann::json>(std::string_view text);
template nlohmann::ordered_json parse_json<nlohmann::ordered_json>(std::string_view text);

}  // namespace shell
