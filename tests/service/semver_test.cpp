/*
 * Checks the parsing and ordering of semantic versions. Version::parse() gives an optional, empty
 * for text that isn't a version, and the comparisons work on the parsed parts. The tests cover
 * order, equality, refusal and the parts themselves in turn.
 */
#include "releases/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace service {
namespace {

// Numeric identifiers compare as numbers, so beta.2 comes before beta.11, and they rank below
// words, so alpha.1 comes before alpha.beta. The last major number is 2^64 - 1, the largest that
// 64 bits hold.
TEST(Semver, OrdersAsSemverOrgDoes) {
  // Each version is lower than the next (the example chain of semver.org, and more).
  const std::vector<std::string> ascending = {"0.0.3",         "0.0.10",
                                              "0.1.0",         "1.0.0-alpha",
                                              "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",    "1.0.0-beta.2",
                                              "1.0.0-beta.11", "1.0.0-rc.1",
                                              "1.0.0",         "1.0.1",
                                              "1.2.0",         "2.0.0",
                                              "10.0.0",        "18446744073709551615.0.0"};
  // Compares every pair, not just neighbours: 16 versions make 120 pairs.
  for (std::size_t low = 0; low < ascending.size(); ++low) {
    for (std::size_t high = low + 1; high < ascending.size(); ++high) {
      const auto a = Version::parse(ascending[low]);
      const auto b = Version::parse(ascending[high]);
      // Stops the test here, because the next lines dereference both.
      ASSERT_TRUE(a && b) << ascending[low] << " " << ascending[high];
      EXPECT_LT(*a, *b) << ascending[low] << " < " << ascending[high];
      EXPECT_GT(*b, *a) << ascending[high] << " > " << ascending[low];
    }
  }
}

TEST(Semver, BuildMetadataTakesNoPartInPrecedence) {
  const std::vector<std::pair<std::string, std::string>> equal = {
      {"1.0.0+build.1", "1.0.0+build.2"},
      {"1.0.0-rc.1+x", "1.0.0-rc.1"},
      {"0.0.3", "0.0.3"},
  };
  for (const auto& [a, b] : equal) {
    EXPECT_EQ(*Version::parse(a), *Version::parse(b)) << a << " " << b;
  }
}

TEST(Semver, RefusesWhatIsNotASemanticVersion) {
  // 18446744073709551616 is 2^64, one more than fits, and must be refused instead of wrapping to
  // 0. Leading zeros are refused in the three numbers and in a numeric prerelease identifier such
  // as "01".
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", "1.2.3-", "1.2.3-01",
        "1.2.3-a..b", "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.x",
        "18446744073709551616.0.0", "{{current_version}}"}) {
    EXPECT_FALSE(Version::parse(text)) << '"' << text << '"';
  }
}

TEST(Semver, ReadsEveryPart) {
  const auto version = Version::parse("12.34.56-rc.7.x-y+build.9");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 12U);
  EXPECT_EQ(version->minor, 34U);
  EXPECT_EQ(version->patch, 56U);
  // Only the first hyphen starts the prerelease, so "x-y" stays whole. The "7" is kept as text,
  // and the build part is left out.
  EXPECT_EQ(version->prerelease, (std::vector<std::string>{"rc", "7", "x-y"}));
}

}  // namespace
}  // namespace service
