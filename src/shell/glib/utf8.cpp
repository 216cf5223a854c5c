#include "shell/glib/utf8.h"

#include <glib.h>

#include "shell/glib/holders.h"

namespace shell {
namespace {

// Length of the valid text at the start of the bytes, NUL included (GLib stops at NUL).
std::size_t valid_prefix(std::string_view bytes) {
  std::size_t length = 0;
  while (length < bytes.size()) {
    const char* end = nullptr;
    g_utf8_validate_len(bytes.data() + length, bytes.size() - length, &end);
    length = static_cast<std::size_t>(end - bytes.data());
    if (length == bytes.size() || bytes[length] != '\0') {
      break;
    }
    ++length;
  }
  return length;
}

}  // namespace

bool is_utf8(std::string_view bytes) { return valid_prefix(bytes) == bytes.size(); }

std::string valid_utf8(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t valid = valid_prefix(bytes);
    text.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (!bytes.empty()) {
      text.append(kReplacement);
      bytes.remove_prefix(1);
    }
  }
  return text;
}

std::string latin1_to_utf8(std::string_view bytes) {
  gsize written = 0;
  // Every byte is a character of ISO 8859-1, so the conversion cannot fail.
  const UniqueChars text(g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                                   "ISO-8859-1", nullptr, &written, nullptr));
  return text ? std::string(text.get(), written) : std::string();
}

}  // namespace shell
