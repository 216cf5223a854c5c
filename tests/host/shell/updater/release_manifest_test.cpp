/*
 * Feeds literal manifest texts to read_release_manifest and checks which of three results comes
 * back: a release, an empty optional when nothing newer is on offer, or an error. Each test loops
 * over a table of bodies, and read() gives all of them the same running version and platform, so
 * the body is what varies between cases.
 */
#include "shell/updater/release_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

// Expected results in the tables are relative to running version 0.0.3 on linux-x86_64. The
// version literal has to parse, since the result is dereferenced here without a test.
Result<std::optional<Release>> read(const std::string& body) {
  return read_release_manifest(body, *common::parse_semantic_version("0.0.3"), "linux-x86_64");
}

TEST(ReleaseManifest, OffersANewerReleaseFromEitherForm) {
  for (const std::string& body : {
           std::string(R"({"version":"0.0.4","notes":"n","pub_date":"2025-01-01T00:00:00Z",
             "platforms":{"darwin-aarch64":{"url":"https://x/mac","signature":"mac"},
                          "linux-x86_64":{"url":"https://x/a.tar.gz","signature":"c2ln"}}})"),
           std::string(R"({"version":"0.0.4","url":"https://x/a.tar.gz","signature":"c2ln"})"),
           // The platforms win when both are there.
           std::string(R"({"version":"0.0.4","url":"https://x/other","signature":"other",
             "platforms":{"linux-x86_64":{"url":"https://x/a.tar.gz","signature":"c2ln"}}})"),
       }) {
    const Result<std::optional<Release>> offered = read(body);
    // Two layers are opened in turn: the Result must hold a value before the optional inside it
    // can be read, so both checks are ASSERTs that leave the test.
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered->has_value()) << body;
    EXPECT_EQ((*offered)->version, "0.0.4");
    EXPECT_EQ((*offered)->url, "https://x/a.tar.gz");
    EXPECT_EQ((*offered)->signature, "c2ln");
  }
}

// Build metadata does not count in precedence, so 0.0.3+other.build equals 0.0.3, and the
// pre-release 0.0.3-rc.1 sorts below it. The last two bodies lack a url and a signature and still
// succeed, so those fields matter only once the version is newer.
TEST(ReleaseManifest, OffersNothingThatIsNotNewer) {
  for (const char* body : {
           R"({"version":"0.0.3","url":"https://x/a.tar.gz","signature":"c2ln"})",
           R"({"version":"0.0.3+other.build","url":"u","signature":"s"})",
           R"({"version":"0.0.3-rc.1","url":"u","signature":"s"})",
           R"({"version":"0.0.2","platforms":{}})",
           R"({"version":"0.0.3"})",
       }) {
    const Result<std::optional<Release>> offered = read(body);
    ASSERT_TRUE(offered.ok()) << body << ": " << offered.error();
    EXPECT_FALSE(offered->has_value()) << body;
  }
}

// The error is a prefix of the message, so what follows "is not JSON: " is left open.
struct RefusedCase {
  std::string body;
  std::string error;
};

TEST(ReleaseManifest, RefusesWhatIsNotAManifest) {
  for (const RefusedCase& test : std::vector<RefusedCase>{
           {"", "the release manifest is not JSON: "},
           {"<html>", "the release manifest is not JSON: "},
           {"[]", "the release manifest is not a JSON object"},
           {R"({"url":"u","signature":"s"})", "the release manifest has no text \"version\""},
           {R"({"version":4})", "the release manifest has no text \"version\""},
           {R"({"version":"4"})", "the release manifest's version \"4\" is not a semantic version"},
           {R"({"version":"0.0.4"})", "the release manifest has no text \"url\""},
           {R"({"version":"0.0.4","url":"u"})", "the release manifest has no text \"signature\""},
           {R"({"version":"0.0.4","platforms":[]})",
            "the release manifest's \"platforms\" is not an object"},
           {R"({"version":"0.0.4","platforms":{"linux-aarch64":{"url":"u","signature":"s"}}})",
            "the release manifest has no entry for linux-x86_64"},
           {R"({"version":"0.0.4","platforms":{"linux-x86_64":"u"}})",
            "the release manifest has no entry for linux-x86_64"},
           {R"({"version":"0.0.4","platforms":{"linux-x86_64":{"url":"u"}}})",
            "the release manifest's entry for linux-x86_64 has no text \"signature\""},
           {R"({"version":"0.0.4","platforms":{"linux-x86_64":{"url":null,"signature":"s"}}})",
            "the release manifest's entry for linux-x86_64 has no text \"url\""},
       }) {
    const Result<std::optional<Release>> offered = read(test.body);
    ASSERT_FALSE(offered.ok()) << test.body;
    EXPECT_TRUE(offered.error().starts_with(test.error)) << offered.error();
  }
}

}  // namespace
}  // namespace shell
