#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shortcuts/global_shortcuts.h"

namespace shell {

// One key position of the keyboard, under the names each platform knows it by.
struct PhysicalKey {
  std::string code;      // W3C UI Events code: "KeyJ"
  std::string xkb_name;  // XKB's name of the position: "AC07"
  std::string keysym;    // X keysym name of what the US layout types there: "j"
  std::string label;     // for people: "J"
};

// The space bar and the letter keys; nothing for other codes.
std::optional<PhysicalKey> physical_key(std::string_view code);

// "Super+Shift+Space": modifiers in the order Ctrl, Alt, Super, Shift, then the key.
std::string describe(const KeyCombination& keys);

// The same combination as the desktop portal's global shortcuts write a preferred trigger:
// "SUPER+SHIFT+space".
std::string trigger_text(const KeyCombination& keys);

}  // namespace shell
