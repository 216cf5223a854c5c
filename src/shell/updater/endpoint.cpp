#include "shell/updater/endpoint.h"

#include <glib.h>

#include <cstddef>
#include <optional>

#include "shell/glib/holders.h"

namespace shell {
namespace {

// The length of the brace pair `plain` ("{{" or "}}") or of its encoded spelling `encoded`
// at the start of `text`; zero when neither is there.
std::size_t pair_at(std::string_view text, std::string_view plain, std::string_view encoded) {
  if (text.starts_with(plain)) {
    return plain.size();
  }
  if (text.size() >= encoded.size() &&
      g_ascii_strncasecmp(text.data(), encoded.data(), encoded.size()) == 0) {
    return encoded.size();
  }
  return 0;
}

std::size_t opening_at(std::string_view text) { return pair_at(text, "{{", "%7B%7B"); }
std::size_t closing_at(std::string_view text) { return pair_at(text, "}}", "%7D%7D"); }

std::string percent_encoded(const std::string& value) {
  const UniqueChars escaped(g_uri_escape_string(value.c_str(), nullptr, FALSE));
  return escaped.get();
}

struct Placeholder {
  std::size_t length;  // of its spelling in the endpoint
  const std::string* value;
};

// The placeholder with a value at the start of `text`, if one is there.
std::optional<Placeholder> placeholder_at(
    std::string_view text, const std::map<std::string, std::string, std::less<>>& values) {
  const std::size_t open = opening_at(text);
  if (open == 0) {
    return std::nullopt;
  }
  for (const auto& [name, value] : values) {
    const std::string_view after_open = text.substr(open);
    if (after_open.starts_with(name)) {
      if (const std::size_t close = closing_at(after_open.substr(name.size())); close != 0) {
        return Placeholder{.length = open + name.size() + close, .value = &value};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint,
                          const std::map<std::string, std::string, std::less<>>& values) {
  std::string filled;
  std::size_t at = 0;
  while (at < endpoint.size()) {
    if (const std::optional<Placeholder> found = placeholder_at(endpoint.substr(at), values)) {
      filled += percent_encoded(*found->value);
      at += found->length;
    } else {
      filled += endpoint[at++];
    }
  }
  return filled;
}

}  // namespace shell
