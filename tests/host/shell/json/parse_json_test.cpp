/*
 * Holds parse_json against nlohmann's own parser, which serves as the reference for values, number
 * kinds, output text and error messages. Two differences are intended and tested on their own:
 * half of a surrogate pair is read as a replacement character instead of being refused, and
 * nesting is limited to kMaxJsonDepth. Texts are chosen to reach the different ways through the
 * parser: the usual one, the slower one for numbers beyond 64 bits, and the one for repaired text.
 */
#include "shell/json/parse_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The parser must be indistinguishable from nlohmann's own: same values, same number kinds,
// same text when written out again.
template <typename Value>
void expect_same_as_nlohmann(const std::string& text) {
  const Value expected = Value::parse(text);
  const auto parsed = parse_json<Value>(text);
  EXPECT_EQ(parsed, expected) << text;
  // Equality alone is too weak, because nlohmann treats 1 and 1.0 as equal. The written text shows
  // such a difference at any depth, and the type check below covers the outermost value.
  EXPECT_EQ(parsed.dump(), expected.dump()) << text;
  EXPECT_EQ(parsed.type(), expected.type()) << text;
}

TEST(ParseJson, AgreesWithNlohmann) {
  // Exactly at the limit, so it must still be accepted; one level more is refused in a later test.
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  for (const std::string& text : {
           std::string(R"({"cmd":"store|set","args":{"path":"a.json","key":"k","value":[1,2]}})"),
           std::string(R"({"b":1,"a":2,"c":{"z":null,"y":true,"x":false}})"),
           std::string(R"({"a":1,"a":2})"),  // the last of a repeated key
           std::string(R"([0,-0,7,-7,9223372036854775807,-9223372036854775808])"),
           std::string(R"([18446744073709551615,100000000000000000000])"),  // beyond 64 bits
           std::string(R"([1.0,-2.5e-3,1e300,5e-324,0.1])"),
           std::string(R"(["\u0000x","\ud83d\ude00","é\n\t\"\\","\/"])"),
           std::string(R"(  "top-level text"  )"),
           std::string("{}"),
           std::string("[]"),
           deepest,
       }) {
    expect_same_as_nlohmann<json>(text);
    expect_same_as_nlohmann<ordered_json>(text);
  }
}

TEST(ParseJson, KeepsMemberOrderForOrderedValues) {
  // The plain json type sorts its members by key, so only ordered_json can show that the order of
  // the text survives.
  EXPECT_EQ(parse_json<ordered_json>(R"({"b":1,"a":2,"c":3})").dump(), R"({"b":1,"a":2,"c":3})");
}

TEST(ParseJson, IntegersKeepTheirKind) {
  EXPECT_TRUE(parse_json<json>("5").is_number_unsigned());
  EXPECT_TRUE(parse_json<json>("-5").is_number_integer());
  // In nlohmann is_number_integer is also true for unsigned numbers, so this check is needed to
  // tell the two kinds apart.
  EXPECT_FALSE(parse_json<json>("-5").is_number_unsigned());
  EXPECT_TRUE(parse_json<json>("5.0").is_number_float());
}

TEST(ParseJson, RefusesWhatNlohmannRefusesWithItsReason) {
  for (const std::string& text :
       {std::string("{"), std::string(R"({"a":})"), std::string("[1,]"), std::string("\"\xff\""),
        std::string("nul"), std::string(""), std::string("{} trailing")}) {
    std::string expected;
    try {
      [[maybe_unused]] const json accepted = json::parse(text);
    } catch (const json::parse_error& error) {
      expected = error.what();
    }
    // An empty message means that nlohmann accepted the text, which would make it useless as a
    // case here.
    ASSERT_FALSE(expected.empty()) << text;
    try {
      [[maybe_unused]] const json accepted = parse_json<json>(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const json::parse_error& error) {
      EXPECT_EQ(error.what(), expected);
    }
  }
}

TEST(ParseJson, ReadsAnEscapedSurrogateWithoutItsOtherHalfAsAReplacementCharacter) {
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string grinning = "\xF0\x9F\x98\x80";
  const std::vector<std::pair<std::string, json>> cases = {
      {R"(["\ud83d"])", json::array({replacement})},
      {R"(["cut \uD83D"])", json::array({"cut " + replacement})},
      {R"(["\ud83dx","\ude00"])", json::array({replacement + "x", replacement})},
      {R"(["\ud83d\ud83d\ude00"])", json::array({replacement + grinning})},
      {R"(["\ude00\ud83d"])", json::array({replacement + replacement})},
      {R"(["\ud83d\n"])", json::array({replacement + "\n"})},
      // An escaped backslash before "ud83d" is text, not an escape.
      {R"(["\\ud83d","\ud83d"])", json::array({"\\ud83d", replacement})},
      {R"({"\udbff":"\ud83d\ude00"})", json({{replacement, grinning}})},
      // Beyond 64 bits: repaired, then read by the slower parser.
      {R"([100000000000000000000,"\ud800"])", json::array({1e20, replacement})},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_json<json>(text), expected) << text;
    // The two value types differ, so their texts are compared. No object here has more than one
    // member, so sorting cannot make them differ.
    EXPECT_EQ(parse_json<ordered_json>(text).dump(), expected.dump()) << text;
  }
}

TEST(ParseJson, RefusesNestingPastTheLimitOnEveryPath) {
  const std::string too_deep =
      std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  // The object counts as a level too: 1024 arrays with one object inside make 1025.
  const std::string too_deep_object =
      std::string(kMaxJsonDepth, '[') + R"({"a":1})" + std::string(kMaxJsonDepth, ']');
  for (const std::string& text : {
           too_deep, too_deep_object,
           "[100000000000000000000," + too_deep + "]",  // the slower parser's path
           R"(["\ud800",)" + too_deep + "]",            // the repaired text's path
           std::string(1'000'000, '['),                 // never closed
       }) {
    try {
      [[maybe_unused]] const json accepted = parse_json<json>(text);
      ADD_FAILURE() << "accepted " << text.substr(0, 40);
    } catch (const json::parse_error& error) {
      // The same message is expected whichever way the text went, so callers see one reason for
      // the limit.
      EXPECT_EQ(parse_problem(error), "parse error: nesting deeper than 1024 levels")
          << text.substr(0, 40);
    }
  }
}

TEST(ParseJson, LargeTextsAndTheReusedParser) {
  // A text past the size the reused parser keeps, then a small one again.
  std::string large = R"({"messages":[)";
  // Each element takes 514 bytes plus a comma, so 3000 of them make about 1.5 million bytes, above
  // the 1,048,576 asserted below.
  for (int i = 0; i < 3000; ++i) {
    large += (i > 0 ? "," : "") + std::string(R"({"content":")") + std::string(500, 'x') + "\"}";
  }
  large += "]}";
  ASSERT_GT(large.size(), std::size_t{1} << 20);
  const json parsed = parse_json<json>(large);
  EXPECT_EQ(parsed["messages"].size(), 3000U);
  EXPECT_EQ(parsed["messages"][2999]["content"].get<std::string>().size(), 500U);
  // The small text must parse correctly after the large one, with nothing left over from it.
  EXPECT_EQ(parse_json<json>(R"({"x":1})"), json({{"x", 1}}));
}

}  // namespace
}  // namespace shell
