// The library as shipped on Linux, where there is no on-device model framework.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bridge_reply.h"
#include "vorrel.h"

namespace vorrel::testing {
namespace {

TEST(ShippedLibrary, ReportsTheDeviceNotEligible) {
  EXPECT_EQ(fm_availability(), FM_DEVICE_NOT_ELIGIBLE);
}

struct PromptCase {
  const char* name;
  const char* prompt;
};

class ShippedGenerate : public ::testing::TestWithParam<PromptCase> {};

// The expected reply is the same for an empty, an ordinary and a malformed prompt, so the missing
// framework is reported whatever the text holds.
TEST_P(ShippedGenerate, AnswersThatTheModelFrameworkIsMissing) {
  EXPECT_EQ(call_generate(GetParam().prompt),
            (Reply{FM_GENERATE_ERROR, "no on-device model on this system"}));
}

// The byte 0xFF occurs nowhere in valid UTF-8.
INSTANTIATE_TEST_SUITE_P(Prompts, ShippedGenerate,
                         ::testing::Values(PromptCase{"empty", ""},
                                           PromptCase{"plain", "write a haiku about rain"},
                                           PromptCase{"invalid_utf8", "broken \xFF utf-8"}),
                         [](const ::testing::TestParamInfo<PromptCase>& info) {
                           // GoogleTest makes this part of the test's name, so each case needs a
                           // unique one without spaces or dashes.
                           return std::string(info.param.name);
                         });

TEST(ShippedLibrary, FreeStringIgnoresNull) {
  // The block runs in a child process, which reaches exit code 0 only if the call returns.
  EXPECT_EXIT(
      {
        fm_free_string(nullptr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorrel::testing
