/*
 * Tests the shell's semantic version parser and compare_precedence, which reports order by the
 * sign of an int. The version numbers are read back as text, so one too large for 64 bits, such as
 * 99999999999999999999, still parses and takes its place in the order. Valid texts pass through
 * parsed, and order builds on it to compare two of them.
 */
#include "shell/updater/semantic_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

// A failed parse is reported and replaced by a default version, so the calling test runs on.
SemanticVersion parsed(const std::string& text) {
  Result<SemanticVersion> version = parse_semantic_version(text);
  EXPECT_TRUE(version.ok()) << text;
  return version.ok() ? *version : SemanticVersion{};
}

// Negative when a comes before b, zero when they rank the same and positive when a comes after b.
int order(const std::string& a, const std::string& b) {
  return compare_precedence(parsed(a), parsed(b));
}

TEST(SemanticVersion, PrecedenceRunsInTheOrderOfTheStandard) {
  const std::vector<std::string> ascending = {
      "0.0.3-alpha", "0.0.3",         "0.0.4",         "0.1.0",          "0.9.9",
      "0.10.0",      "1.0.0-0",       "1.0.0-1",       "1.0.0-9",        "1.0.0-10",
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.2", "1.0.0-alpha.10", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",     "1.0.0",
      "2.0.0",       "2.1.0",         "2.1.1",         "10.0.0",         "99999999999999999999.0.0",
  };
  // Checks the 24 neighbouring pairs in both directions; stopping at i + 1 keeps the second index
  // inside the list.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(order(ascending[i], ascending[i + 1]), 0)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(order(ascending[i + 1], ascending[i]), 0)
        << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemanticVersion, BuildMetadataDoesNotCount) {
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"1.0.0", "1.0.0"},
           {"1.0.0+build.1", "1.0.0+build.2"},
           {"1.0.0-rc.1+exp.sha.5114f85", "1.0.0-rc.1"},
           {"1.0.0+0", "1.0.0"},
       }) {
    EXPECT_EQ(order(a, b), 0) << a << " = " << b;
  }
}

TEST(SemanticVersion, ReadsItsParts) {
  const SemanticVersion version = parsed("1.20.300-rc.1.x-y+build.007");
  EXPECT_EQ(version.major, "1");
  EXPECT_EQ(version.minor, "20");
  EXPECT_EQ(version.patch, "300");
  EXPECT_EQ(version.prerelease, (std::vector<std::string>{"rc", "1", "x-y"}));
  // Build metadata is kept whole, with its dot and leading zeros, even though order ignores it.
  EXPECT_EQ(version.build, "build.007");
}

TEST(SemanticVersion, RefusesWhatTheStandardDoesNotAllow) {
  // The list holds string literals, so each text is a temporary std::string that lives for one
  // pass of the loop.
  for (const std::string& text : {
           "",         "1",          "1.2",       "1.2.3.4",  "v1.2.3",   "01.2.3",
           "1.02.3",   "1.2.03",     "1.2.3-",    "1.2.3+",   "1.2.3-01", "1.2.3-a..b",
           "1.2.3-a.", "1.2.3+a..b", "1.2.3-a_b", "1.2.3 ",   " 1.2.3",   "1.2.3-é",
           "-1.2.3",   "1.-2.3",     "a.b.c",     "1.2.3++a",
       }) {
    const Result<SemanticVersion> version = parse_semantic_version(text);
    // Ends the test here if the text parsed, since the next line reads the error.
    ASSERT_FALSE(version.ok()) << text;
    EXPECT_EQ(version.error(), "\"" + text + "\" is not a semantic version");
  }
}

TEST(SemanticVersion, AcceptsTheStandardsOddButValidForms) {
  // In "1.2.3--" the second hyphen is itself the pre-release identifier, and in "1.2.3-x+y-z" the
  // hyphen after the plus belongs to the build metadata.
  for (const std::string& text :
       {"0.0.0", "1.2.3-0", "1.2.3-0a", "1.2.3--", "1.2.3-a-b.c-d", "1.2.3+01", "1.2.3-x+y-z"}) {
    EXPECT_TRUE(parse_semantic_version(text).ok()) << text;
  }
}

}  // namespace
}  // namespace shell
