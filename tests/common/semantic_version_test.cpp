/*
 * Tests parse_semantic_version together with the comparison operators of SemanticVersion. Texts
 * that should parse mostly go through parsed, whose results are then compared or read part by
 * part; refused texts call the parser directly so that its error message can be checked. The
 * 64-bit limit on numbers is tested from both sides, with the largest value accepted and the next
 * one refused.
 */
#include "common/semantic_version.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {
namespace {

// EXPECT_TRUE records a failure without ending the test, so a default version is returned to let
// the caller carry on; ASSERT_TRUE cannot be used in a function that returns a value.
SemanticVersion parsed(const std::string& text) {
  Result<SemanticVersion> version = parse_semantic_version(text);
  EXPECT_TRUE(version.ok()) << text;
  return version.ok() ? *version : SemanticVersion{};
}

TEST(SemanticVersion, PrecedenceRunsInTheOrderOfTheStandard) {
  // Each version comes before every later one (the example chain of semver.org, and more).
  const std::vector<std::string> ascending = {
      "0.0.3-alpha",
      "0.0.3",
      "0.0.4",
      "0.0.10",
      "0.1.0",
      "0.9.9",
      "0.10.0",
      "1.0.0-0",
      "1.0.0-1",
      "1.0.0-9",
      "1.0.0-10",
      "1.0.0-18446744073709551615",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.2",
      "1.0.0-alpha.10",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "1.0.1",
      "1.2.0",
      "2.0.0",
      "2.1.0",
      "2.1.1",
      "10.0.0",
      "18446744073709551615.0.0",
  };
  // Compares every pair rather than neighbours alone, 406 pairs for 29 versions, so an ordering
  // that is not transitive also fails.
  for (std::size_t low = 0; low < ascending.size(); ++low) {
    for (std::size_t high = low + 1; high < ascending.size(); ++high) {
      const SemanticVersion a = parsed(ascending[low]);
      const SemanticVersion b = parsed(ascending[high]);
      // Comparing numeric identifiers as text would fail here: 1.0.0-9 must come before 1.0.0-10,
      // though "10" sorts before "9".
      EXPECT_LT(a, b) << ascending[low] << " < " << ascending[high];
      EXPECT_GT(b, a) << ascending[high] << " > " << ascending[low];
      EXPECT_NE(a, b) << ascending[low] << " != " << ascending[high];
    }
  }
}

TEST(SemanticVersion, BuildMetadataTakesNoPartInPrecedence) {
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"0.0.3", "0.0.3"},
           {"1.0.0+build.1", "1.0.0+build.2"},
           {"1.0.0-rc.1+exp.sha.5114f85", "1.0.0-rc.1"},
           {"1.0.0+0", "1.0.0"},
       }) {
    EXPECT_EQ(parsed(a), parsed(b)) << a << " = " << b;
  }
}

TEST(SemanticVersion, ReadsItsParts) {
  const SemanticVersion version = parsed("12.34.56-rc.7.x-y+build.007");
  EXPECT_EQ(version.major, 12U);
  EXPECT_EQ(version.minor, 34U);
  EXPECT_EQ(version.patch, 56U);
  // The pre-release starts at the first hyphen, ends at the plus and splits at dots, so the later
  // hyphen stays inside "x-y".
  EXPECT_EQ(version.prerelease, (std::vector<std::string>{"rc", "7", "x-y"}));
}

TEST(SemanticVersion, RefusesWhatTheStandardDoesNotAllowAndNumbersOver64Bits) {
  // 18446744073709551616 is 2 to the power 64, one more than an unsigned 64-bit number holds.
  for (const std::string_view text : {
           "",
           "1",
           "1.2",
           "1.2.3.4",
           "v1.2.3",
           "01.2.3",
           "1.02.3",
           "1.2.03",
           "1.2.3-",
           "1.2.3+",
           "1.2.3-01",
           "1.2.3-a..b",
           "1.2.3-a.",
           "1.2.3+a..b",
           "1.2.3-a_b",
           "1.2.3 ",
           " 1.2.3",
           "1.2.3-é",
           "-1.2.3",
           "1.-2.3",
           "a.b.c",
           "1.2.x",
           "1.2.3++a",
           "{{current_version}}",
           "18446744073709551616.0.0",
           "0.18446744073709551616.0",
           "0.0.99999999999999999999",
           "1.0.0-18446744073709551616",
       }) {
    const Result<SemanticVersion> version = parse_semantic_version(text);
    // Stops at the first text wrongly accepted, because error() is read next.
    ASSERT_FALSE(version.ok()) << text;
    EXPECT_EQ(version.error(), "\"" + std::string(text) + "\" is not a semantic version");
  }
}

TEST(SemanticVersion, AcceptsTheStandardsOddButValidForms) {
  // Neither the leading-zero rule nor the 64-bit limit applies to identifiers containing a letter,
  // such as 0a, and build metadata may be 01.
  for (const std::string_view text :
       {"0.0.0", "1.2.3-0", "1.2.3-0a", "1.2.3--", "1.2.3-a-b.c-d", "1.2.3+01", "1.2.3-x+y-z",
        "1.2.3-99999999999999999999a",
        "18446744073709551615.18446744073709551615.18446744073709551615"}) {
    EXPECT_TRUE(parse_semantic_version(text).ok()) << text;
  }
}

}  // namespace
}  // namespace common
