/*
 * Checks the conversion of arbitrary bytes to UTF-8 in two ways: repairing text that claims to be
 * UTF-8 already, and translating Latin-1.
 */
#include "shell/glib/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

using namespace std::string_literals;

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string text;
};

class ValidUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(ValidUtf8Test, ReplacesEveryInvalidByteAndKeepsTheRest) {
  EXPECT_EQ(valid_utf8(GetParam().bytes), GetParam().text);
  // The expected text also gives the expected verdict: bytes are valid exactly when the repair
  // leaves them unchanged. For "a\x80z" the two differ, so is_utf8 must be false.
  EXPECT_EQ(is_utf8(GetParam().bytes), GetParam().bytes == GetParam().text);
}

// Each invalid byte gets its own replacement character, so the three bytes ED A0 80 become three
// of them. The s suffix keeps the NUL bytes, at which a plain C string would end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidUtf8Test,
    testing::Values(Utf8Case{"ascii", "plain text", "plain text"},
                    Utf8Case{"multibyte", "naïve — ✓ 😀", "naïve — ✓ 😀"},
                    Utf8Case{"lone_continuation_byte", "a\x80z", "a\uFFFDz"},
                    Utf8Case{"two_invalid_bytes", "\xFE\xFF", "\uFFFD\uFFFD"},
                    Utf8Case{"overlong_encoding", "\xC0\xAF", "\uFFFD\uFFFD"},
                    Utf8Case{"surrogate_half", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"nul_is_text", "a\0b"s, "a\0b"s},
                    Utf8Case{"invalid_after_nul", "\0\xFF"s, "\0\uFFFD"s}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(Latin1, BecomesTheSameCharactersInUtf8) {
  EXPECT_EQ(latin1_to_utf8("Xmessage"), "Xmessage");
  EXPECT_EQ(latin1_to_utf8("caf\xE9 \xA9 \xFF"), "café © ÿ");
  EXPECT_EQ(latin1_to_utf8("a\0b\0"s), "a\0b\0"s);
  EXPECT_EQ(latin1_to_utf8(""), "");
}

}  // namespace
}  // namespace shell
