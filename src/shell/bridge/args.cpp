/*
 * Reads typed values out of a call's argument object and words what is wrong with them. The
 * readers go through require, which checks the declaration first and the presence second, and then
 * test the JSON type before converting. A key the command does not declare is the program's
 * mistake and throws std::logic_error; a missing or mistyped value is the caller's and throws
 * ArgumentError.
 */
#include "shell/bridge/args.h"

#include <stdexcept>
#include <utility>

#include "shell/bridge/command.h"

namespace shell {
namespace {

// Describes a value the way a JSON reader reports a type mismatch: its kind and, for
// scalars, a short rendering of the value.
std::string describe(const Json& value) {
  constexpr std::size_t kMaxShown = 40;
  std::string shown = value.is_structured() || value.is_null() ? std::string() : value.dump();
  // The limit counts bytes of the JSON rendering, quotes included: a string of 50 letters shows
  // its opening quote and 39 letters, then the ellipsis.
  if (shown.size() > kMaxShown) {
    shown = shown.substr(0, kMaxShown) + "…";
  }
  std::string kind = value.is_number() ? "number" : value.type_name();
  if (value.is_boolean()) {
    kind = "boolean";
  }
  // The number 5 gives "number 5"; null, arrays and objects give their kind alone.
  return shown.empty() ? kind : kind + " " + shown;
}

}  // namespace

// The declaration is kept by pointer, so it must outlive this object.
Args::Args(const CommandDeclaration& command, Json object)
    : command_(&command), object_(std::move(object)) {}

void Args::check_declared(const char* key) const {
  if (!command_->declares(key)) {
    throw std::logic_error("command `" + std::string(command_->name) + "` reads `" + key +
                           "`, which it does not declare");
  }
}

// A key holding null counts as present, so a typed reader reports it as a wrong type, not as a
// missing field.
const Json& Args::require(const char* key) const {
  check_declared(key);
  if (!object_.is_object() || !object_.contains(key)) {
    throw ArgumentError{"invalid args `" + std::string(key) + "` for command `" +
                        std::string(command_->name) + "`: missing field `" + key + "`"};
  }
  return object_.at(key);
}

void Args::mismatch(const char* key, const Json& value, const char* expected) const {
  throw ArgumentError{"invalid args `" + std::string(key) + "` for command `" +
                      std::string(command_->name) + "`: invalid type: " + describe(value) +
                      ", expected " + expected};
}

// The test has to come before get, which converts between number types: without it, 2.5 read as an
// integer would come back as 2.
template <typename T>
T Args::scalar(const char* key, bool (Json::*fits)() const noexcept, const char* expected) const {
  const Json& value = require(key);
  if (!(value.*fits)()) {
    mismatch(key, value, expected);
  }
  return value.get<T>();
}

std::string Args::text(const char* key) const {
  return scalar<std::string>(key, &Json::is_string, "a string");
}

double Args::number(const char* key) const {
  return scalar<double>(key, &Json::is_number, "a number");
}

// A number held as a float is refused even when it is whole: 2 passes, 2.0 does not.
std::int64_t Args::integer(const char* key) const {
  return scalar<std::int64_t>(key, &Json::is_number_integer, "an integer");
}

bool Args::boolean(const char* key) const {
  return scalar<bool>(key, &Json::is_boolean, "a boolean");
}

// One item of another type rejects the whole list, and the message describes that item under the
// list's key. An empty array gives an empty vector.
std::vector<std::string> Args::texts(const char* key) const {
  const Json& value = require(key);
  if (!value.is_array()) {
    mismatch(key, value, "a sequence of strings");
  }
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) {
      mismatch(key, item, "a string");
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::map<std::string, std::string> Args::text_map(const char* key) const {
  const Json& value = require(key);
  if (!value.is_object()) {
    mismatch(key, value, "a map of strings");
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, item] : value.items()) {
    if (!item.is_string()) {
      mismatch(key, item, "a string");
    }
    out.emplace(name, item.get<std::string>());
  }
  return out;
}

// The reference points into this object and is valid no longer than it.
const Json& Args::value(const char* key) const { return require(key); }

// Asking for an undeclared key throws here too, instead of answering false. A key holding null
// answers true.
bool Args::has(const char* key) const {
  check_declared(key);
  return object_.is_object() && object_.contains(key);
}

}  // namespace shell
