/*
 * Tests the two steps of a generation: turning a string into a prompt the bridge can take, and
 * turning the bridge's status and text into a result. Prompts with a NUL must fail in the first
 * step, so they need no fake. The other tests put a FakeBridge on the stack before they call
 * generate, because the bridge functions look for a live one. What the fake recorded then shows
 * what crossed the border in each direction.
 */
#include "kestul/local_llm/generate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "fake_bridge.h"

namespace kestul::local_llm::testing {
namespace {

// The prompt is a std::string and not a C string, because a C string would end at the very NUL
// under test.
struct NulCase {
  const char* name;
  std::string prompt;
  const char* rejection;
};

class PromptWithNul : public ::testing::TestWithParam<NulCase> {};

TEST_P(PromptWithNul, IsRejectedWithTheOffsetOfTheFirstNul) {
  const shell::Result<BridgePrompt> prompt = BridgePrompt::from(GetParam().prompt);

  ASSERT_FALSE(prompt.ok());
  EXPECT_EQ(prompt.error(), GetParam().rejection);
}

// Each prompt is built with an explicit length so that its NULs survive. The offset is zero-based
// and counts bytes, not characters: two accented letters of two bytes each put the NUL at 4. With
// two NULs, at 2 and 4, the first is reported.
INSTANTIATE_TEST_SUITE_P(
    Offsets, PromptWithNul,
    ::testing::Values(
        NulCase{"at_start", std::string("\0abc", 4),
                "prompt contains NUL: nul byte found in provided data at position: 0"},
        NulCase{"at_five", std::string("hello\0world", 11),
                "prompt contains NUL: nul byte found in provided data at position: 5"},
        NulCase{"first_of_two", std::string("ab\0c\0", 5),
                "prompt contains NUL: nul byte found in provided data at position: 2"},
        NulCase{"counted_in_bytes", std::string("\xC3\xA9\xC3\xA9\0", 5),
                "prompt contains NUL: nul byte found in provided data at position: 4"},
        NulCase{"two_digit_offset", std::string(12, 'x') + std::string(1, '\0'),
                "prompt contains NUL: nul byte found in provided data at position: 12"}),
    [](const ::testing::TestParamInfo<NulCase>& info) { return std::string(info.param.name); });

class PromptWithoutNul : public ::testing::TestWithParam<std::string> {};

TEST_P(PromptWithoutNul, ReachesTheBridgeUnchanged) {
  // The fake has to outlive the generate call below, though the test names it again only to read
  // the prompts.
  const FakeBridge fake([](const char*, std::int32_t*) { return bridge_text("ok"); });
  const shell::Result<BridgePrompt> prompt = BridgePrompt::from(GetParam());
  ASSERT_TRUE(prompt.ok());

  ASSERT_TRUE(generate(*prompt, FakeBridge::functions()).ok());
  EXPECT_EQ(fake.prompts(), std::vector<std::string>{GetParam()});
}

// Names the cases by position, so this list must keep the order and length of the values below. A
// value without a name makes at() throw.
std::string prompt_case_name(const ::testing::TestParamInfo<std::string>& info) {
  static constexpr std::array kNames = {"empty", "plain", "invalid_utf8"};
  return kNames.at(info.index);
}

// An empty prompt is valid and still goes to the bridge. The byte 0xFF can't occur in UTF-8, yet
// it is passed on as it is.
INSTANTIATE_TEST_SUITE_P(Prompts, PromptWithoutNul,
                         ::testing::Values("", "summarise this file",
                                           "bytes \xFF kept for the bridge to judge"),
                         prompt_case_name);

struct BridgeCase {
  const char* name;
  std::optional<std::int32_t> status_written;  // nothing: the bridge leaves status alone
  std::optional<std::string> text;             // nothing: the bridge returns null
  bool succeeds;
  std::string outcome_text;
};

class BridgeOutcome : public ::testing::TestWithParam<BridgeCase> {};

TEST_P(BridgeOutcome, BecomesTheGenerationsOutcome) {
  const BridgeCase& scripted = GetParam();
  // Filled in by the fake's lambda, which captures by reference, so that the address can be
  // compared with what was freed.
  char* returned = nullptr;
  std::optional<std::int32_t> status_on_entry;
  const FakeBridge fake([&](const char*, std::int32_t* status) {
    // Read before the script writes to it, to catch the value the caller had preset. A bridge that
    // leaves the status alone counts as successful only because of that preset.
    status_on_entry = *status;
    if (scripted.status_written) {
      *status = *scripted.status_written;
    }
    returned = scripted.text ? bridge_text(*scripted.text) : nullptr;
    return returned;
  });

  const shell::Result<std::string> outcome =
      generate(*BridgePrompt::from("hello"), FakeBridge::functions());

  EXPECT_EQ(status_on_entry, FM_GENERATE_OK);
  ASSERT_EQ(outcome.ok(), scripted.succeeds);
  EXPECT_EQ(outcome.ok() ? *outcome : outcome.error(), scripted.outcome_text);
  // Every text the bridge returned goes back to it exactly once; null is never handed back.
  const std::vector<const char*> expected_freed =
      returned != nullptr ? std::vector<const char*>{returned} : std::vector<const char*>{};
  // Compares addresses, not contents, as the text has already been released by now.
  EXPECT_EQ(fake.freed(), expected_freed);
}

// A null text is a failure whatever the status says, and a status other than OK is a failure even
// if it is unknown, like 7. Bad UTF-8 in answers and errors alike is replaced by U+FFFD, the bytes
// EF BF BD, so "cut \xC3" ends in that character.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, BridgeOutcome,
    ::testing::Values(
        BridgeCase{"answer", FM_GENERATE_OK, "a short poem", true, "a short poem"},
        BridgeCase{"status_preset_to_zero", std::nullopt, "untouched status", true,
                   "untouched status"},
        BridgeCase{"error_passed_verbatim", FM_GENERATE_ERROR, "no on-device model on this system",
                   false, "no on-device model on this system"},
        BridgeCase{"no_result_passed_verbatim", FM_GENERATE_NO_RESULT, "no result", false,
                   "no result"},
        BridgeCase{"unknown_status_is_failure", 7, "odd status", false, "odd status"},
        BridgeCase{"invalid_utf8_answer", FM_GENERATE_OK, "bad \xFF byte", true,
                   "bad \xEF\xBF\xBD byte"},
        BridgeCase{"invalid_utf8_error", FM_GENERATE_ERROR, "cut \xC3", false, "cut \xEF\xBF\xBD"},
        BridgeCase{"null_text", FM_GENERATE_ERROR, std::nullopt, false,
                   "fm_generate returned null"},
        BridgeCase{"null_text_with_ok_status", FM_GENERATE_OK, std::nullopt, false,
                   "fm_generate returned null"}),
    [](const ::testing::TestParamInfo<BridgeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestul::local_llm::testing
