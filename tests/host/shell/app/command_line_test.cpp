/*
 * Tests how program arguments are sorted into an automation flag, accepted URLs and refused
 * arguments, and how a refusal is worded. Each case gives the arguments and the three expected
 * results, with "kestul" as the one accepted scheme. The wording is tested separately, also with
 * two schemes.
 */
#include "shell/app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

using Texts = std::vector<std::string>;

std::vector<std::string> kestul_schemes() { return {"kestul"}; }

struct CommandLineCase {
  const char* name;
  std::vector<const char*> arguments;
  bool automation;
  Texts urls;
  Texts refused;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

// The three results are checked together, so an argument that ended up in two places, or in none,
// would fail.
TEST_P(CommandLineTest, TakesTheAutomationFlagAndUrlsOfItsSchemesOnly) {
  const CommandLine line = read_command_line(GetParam().arguments, kestul_schemes());
  EXPECT_EQ(line.automation, GetParam().automation);
  EXPECT_EQ(line.urls, GetParam().urls);
  EXPECT_EQ(line.refused, GetParam().refused);
}

// The scheme is compared without regard to case, but the URL is kept as typed and in order. It has
// to be followed directly by a colon, so "kestul-x:y" and the bare word "kestul" are refused, and
// it must start the argument, which rules out " kestul:x". The flag must match in full:
// "--automation=1" is refused. One refused argument doesn't affect the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        CommandLineCase{"nothing", {}, false, {}, {}},
        CommandLineCase{"automation", {"--automation"}, true, {}, {}},
        CommandLineCase{"url_kept_as_given",
                        {"kestul://open/a%20b?x=1#y"},
                        false,
                        {"kestul://open/a%20b?x=1#y"},
                        {}},
        CommandLineCase{"scheme_in_any_case", {"KeStUl:thing"}, false, {"KeStUl:thing"}, {}},
        CommandLineCase{"several_in_order_beside_automation",
                        {"kestul:b", "--automation", "kestul:a"},
                        true,
                        {"kestul:b", "kestul:a"},
                        {}},
        CommandLineCase{"other_schemes_refused",
                        {"https://example.com", "file:///tmp/x", "kestul-x:y", "kestulx:y"},
                        false,
                        {},
                        {"https://example.com", "file:///tmp/x", "kestul-x:y", "kestulx:y"}},
        CommandLineCase{"paths_and_words_refused",
                        {"/tmp/kestul:x", "kestul", "", " kestul:x"},
                        false,
                        {},
                        {"/tmp/kestul:x", "kestul", "", " kestul:x"}},
        CommandLineCase{"options_refused",
                        {"--help", "--automation=1", "--gapplication-service"},
                        false,
                        {},
                        {"--help", "--automation=1", "--gapplication-service"}},
        CommandLineCase{"refused_beside_accepted",
                        {"kestul:a", "http://b"},
                        false,
                        {"kestul:a"},
                        {"http://b"}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) {
      return std::string(info.param.name);
    });

// The argument is quoted as given, and each scheme is shown with its colon, two of them joined by
// "or".
TEST(CommandLineTest, RefusalNamesTheArgumentAndWhatIsAccepted) {
  EXPECT_EQ(refusal("http://x", kestul_schemes()),
            "refused the argument \"http://x\": only kestul: URLs are accepted");
  EXPECT_EQ(refusal("-v", std::vector<std::string>{"a", "b"}),
            "refused the argument \"-v\": only a: or b: URLs are accepted");
}

}  // namespace
}  // namespace shell
