/*
 * Checks how a key code such as `KeyJ` becomes a physical key with its XKB name, keysym and label,
 * and how a key combination becomes two texts, one for display and one for a trigger. Each half
 * pairs a case struct with a parameterized suite, whose single body reads the case through
 * GetParam.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "shell/shortcuts/physical_keys.h"

namespace {

struct KeyCase {
  const char* code;
  // Holds nullopt for a code that must not be recognized.
  std::optional<shell::PhysicalKey> key;
};

// GoogleTest finds this overload through the namespace of KeyCase; without it a failure would
// print the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.code; }

class PhysicalKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(PhysicalKeys, NameThePositionAndWhatTheUsLayoutTypesThere) {
  const std::optional<shell::PhysicalKey> key = shell::physical_key(GetParam().code);
  // Once both sides agree on having a key, the expected one can be dereferenced inside the `if`.
  ASSERT_EQ(key.has_value(), GetParam().key.has_value());
  if (key) {
    EXPECT_EQ(key->code, GetParam().key->code);
    EXPECT_EQ(key->xkb_name, GetParam().key->xkb_name);
    EXPECT_EQ(key->keysym, GetParam().key->keysym);
    EXPECT_EQ(key->label, GetParam().key->label);
  }
}

// XKB names give row and column: J is AC07, the seventh key of the row A S D F G H J. Codes are
// case-sensitive and take exactly one letter after `Key`, so `Keyj`, `Key` and `KeyJJ` are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Codes, PhysicalKeys,
    testing::Values(KeyCase{"Space", shell::PhysicalKey{"Space", "SPCE", "space", "Space"}},
                    KeyCase{"KeyJ", shell::PhysicalKey{"KeyJ", "AC07", "j", "J"}},
                    KeyCase{"KeyQ", shell::PhysicalKey{"KeyQ", "AD01", "q", "Q"}},
                    KeyCase{"KeyP", shell::PhysicalKey{"KeyP", "AD10", "p", "P"}},
                    KeyCase{"KeyL", shell::PhysicalKey{"KeyL", "AC09", "l", "L"}},
                    KeyCase{"KeyM", shell::PhysicalKey{"KeyM", "AB07", "m", "M"}},
                    KeyCase{"Keyj", std::nullopt}, KeyCase{"Key", std::nullopt},
                    KeyCase{"KeyJJ", std::nullopt}, KeyCase{"Digit1", std::nullopt},
                    KeyCase{"space", std::nullopt}),
    [](const auto& info) { return std::to_string(info.index) + "_" + info.param.code; });

struct TextCase {
  shell::KeyCombination keys;
  const char* described;
  const char* trigger;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.described; }

class CombinationTexts : public testing::TestWithParam<TextCase> {};

TEST_P(CombinationTexts, ListModifiersInOneOrderThenTheKey) {
  EXPECT_EQ(shell::describe(GetParam().keys), GetParam().described);
  EXPECT_EQ(shell::trigger_text(GetParam().keys), GetParam().trigger);
}

// The display text uses the key's label and the trigger its keysym, hence `J` against `j`. Without
// modifiers no `+` is written.
INSTANTIATE_TEST_SUITE_P(
    Combinations, CombinationTexts,
    testing::Values(
        TextCase{
            {{.super = true, .shift = true}, "Space"}, "Super+Shift+Space", "SUPER+SHIFT+space"},
        TextCase{{{.super = true, .shift = true}, "KeyJ"}, "Super+Shift+J", "SUPER+SHIFT+j"},
        TextCase{{{.control = true, .alt = true, .super = true, .shift = true}, "KeyA"},
                 "Ctrl+Alt+Super+Shift+A",
                 "CTRL+ALT+SUPER+SHIFT+a"},
        TextCase{{{}, "Space"}, "Space", "space"}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
