/*
 * Translates a key's code into the names that the shortcut backends need, and writes whole
 * combinations as text, one form for people and one for the portal.
 */
#include "shell/shortcuts/physical_keys.h"

#include <array>
#include <cctype>
#include <utility>

namespace shell {
namespace {

// The letter rows of the US layout with XKB's name of each row; positions count from 01.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kLetterRows = {{
    {"AD", "QWERTYUIOP"},
    {"AC", "ASDFGHJKL"},
    {"AB", "ZXCVBNM"},
}};

// `names` must follow the order of `held` below: control, alt, super, shift.
std::string joined(const Modifiers& modifiers, const std::array<std::string_view, 4>& names,
                   const std::string& key) {
  std::string text;
  const std::array<bool, 4> held = {modifiers.control, modifiers.alt, modifiers.super,
                                    modifiers.shift};
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held.at(i)) {
      text += names.at(i);
      text += '+';
    }
  }
  return text + key;
}

}  // namespace

std::optional<PhysicalKey> physical_key(std::string_view code) {
  if (code == "Space") {
    return PhysicalKey{"Space", "SPCE", "space", "Space"};
  }
  // A lower-case "Keyj" passes this test but is found in no row, so it ends as nothing too.
  if (code.size() != 4 || !code.starts_with("Key")) {
    return std::nullopt;
  }
  const char letter = code[3];
  for (const auto& [row, letters] : kLetterRows) {
    const std::size_t at = letters.find(letter);
    if (at == std::string_view::npos) {
      continue;
    }
    // "KeyJ" is at index 6 of the AC row, so position 7 is padded to "AC07"; "KeyP" at index 9
    // gives "AD10" without padding.
    const std::string position = std::to_string(at + 1);
    return PhysicalKey{
        std::string(code), std::string(row) + (position.size() == 1 ? "0" : "") + position,
        std::string(1, static_cast<char>(std::tolower(letter))), std::string(1, letter)};
  }
  return std::nullopt;
}

std::string describe(const KeyCombination& keys) {
  const std::optional<PhysicalKey> key = physical_key(keys.key);
  // A code outside the known keys appears as it was given, so error messages can still name it.
  return joined(keys.modifiers, {"Ctrl", "Alt", "Super", "Shift"}, key ? key->label : keys.key);
}

std::string trigger_text(const KeyCombination& keys) {
  const std::optional<PhysicalKey> key = physical_key(keys.key);
  return joined(keys.modifiers, {"CTRL", "ALT", "SUPER", "SHIFT"}, key ? key->keysym : keys.key);
}

}  // namespace shell
