/*
 * Runs the registered model commands against a scripted bridge, so that no real model is needed.
 * The base fixture registers the commands into a table and looks them up by name; the fixtures
 * built on it differ in the generate function or availability code they give the fake. A
 * generation goes from the command through the fake's function to a responder, which fills a
 * future that the test thread waits on. The generate function decides the outcome, and the prompts
 * the fake recorded show whether the bridge was reached at all.
 */
#include "kestul/local_llm/commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <utility>

#include "fake_bridge.h"

namespace kestul::local_llm::testing {
namespace {

// The table with the model commands on a fake bridge, and a way to call them as the
// dispatcher does.
class ModelCommands : public ::testing::Test {
 protected:
  explicit ModelCommands(FakeBridge::Generate generate = nullptr,
                         std::int32_t availability = FM_AVAILABLE)
      : fake_(std::move(generate), availability) {
    // The fake must already be live when a command runs, because the functions registered here
    // carry no pointer to it and look it up on each call.
    register_local_llm_commands(table_, workers_, FakeBridge::functions());
  }

  const shell::Command& command(const char* name) {
    const shell::Command* found = table_.find(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }

  // Starts a generation; the future holds whatever the responder is settled with.
  std::future<shell::Answer> start_generate(const std::string& prompt) {
    // A promise can't be copied, so it is held by a shared pointer, which keeps the lambda below
    // copyable. The lambda's share also keeps the promise alive after this method has returned.
    auto settled = std::make_shared<std::promise<shell::Answer>>();
    std::future<shell::Answer> answer = settled->get_future();
    const shell::Command& generate = command("local_llm_generate");
    generate.run_deferred(shell::Args(generate.declaration, {{"prompt", prompt}}),
                          shell::Responder([settled](shell::Answer result) {
                            // A second answer to the same call would make set_value throw, since a
                            // promise takes one value.
                            settled->set_value(std::move(result));
                          }));
    return answer;
  }

  FakeBridge fake_;
  shell::CommandTable table_;
  shell::WorkerPool workers_;  // last: waits for generations while the fake still answers
};

struct AvailabilityCase {
  std::int32_t code;
  const char* text;
};

class AvailabilityCommand : public ModelCommands,
                            public ::testing::WithParamInterface<AvailabilityCase> {
 protected:
  // The parameter can be read this early because gtest sets it before it constructs the fixture.
  AvailabilityCommand() : ModelCommands(nullptr, GetParam().code) {}
};

TEST_P(AvailabilityCommand, AnswersTheNameOfTheBridgesCode) {
  const shell::Command& availability = command("local_llm_availability");
  const shell::Answer answer = availability.run(shell::Args(availability.declaration, {}));

  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->value(), shell::Json(GetParam().text));
}

// Codes 0 to 3 have names of their own. 4 and the codes outside the range, on both sides of zero,
// share the text for an unknown reason.
INSTANTIATE_TEST_SUITE_P(Codes, AvailabilityCommand,
                         ::testing::Values(AvailabilityCase{0, "available"},
                                           AvailabilityCase{1, "apple_intelligence_not_enabled"},
                                           AvailabilityCase{2, "model_not_ready"},
                                           AvailabilityCase{3, "device_not_eligible"},
                                           AvailabilityCase{4, "unavailable_unknown"},
                                           AvailabilityCase{7, "unavailable_unknown"},
                                           AvailabilityCase{-1, "unavailable_unknown"},
                                           AvailabilityCase{INT32_MIN, "unavailable_unknown"}),
                         [](const ::testing::TestParamInfo<AvailabilityCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // minus sign is spelled out: -1 gives "minus_1_unavailable_unknown".
                           // The code is widened to 64 bits before it is negated because
                           // 2147483648, the negation of INT32_MIN, doesn't fit in 32 bits.
                           const std::int32_t code = info.param.code;
                           return (code < 0 ? "minus_" : "") +
                                  std::to_string(code < 0 ? -static_cast<std::int64_t>(code)
                                                          : code) +
                                  "_" + info.param.text;
                         });

class GenerateCommand : public ModelCommands {
 protected:
  // The lambda captures this before the latch exists, which works because the latch is touched
  // only once a generation runs, after construction.
  GenerateCommand()
      : ModelCommands([this](const char* prompt, std::int32_t* status) {
          // Blocks until two generations have arrived. A test on this fixture that lets just one
          // prompt through to the bridge would hang here.
          both_in_flight_.arrive_and_wait();
          *status = FM_GENERATE_OK;
          return bridge_text(std::string("answer to ") + prompt);
        }) {}

  // Each generation waits inside the bridge until the other one is in there too.
  std::latch both_in_flight_{2};
};

TEST_F(GenerateCommand, RunsConcurrentGenerationsSideBySide) {
  // Were a generation run on the calling thread, the first call would never return.
  std::future<shell::Answer> first = start_generate("first prompt");
  std::future<shell::Answer> second = start_generate("second prompt");

  const shell::Answer first_answer = first.get();
  const shell::Answer second_answer = second.get();
  ASSERT_TRUE(first_answer.ok()) << first_answer.error();
  ASSERT_TRUE(second_answer.ok()) << second_answer.error();
  EXPECT_EQ(first_answer->value(), shell::Json("answer to first prompt"));
  EXPECT_EQ(second_answer->value(), shell::Json("answer to second prompt"));
}

// The explicit length of 11 keeps the bytes after the NUL, which a plain literal would lose. If
// this lone prompt did reach the bridge, the latch would hold it and the get below would not
// return.
TEST_F(GenerateCommand, RejectsAPromptWithNulWithoutCallingTheBridge) {
  std::future<shell::Answer> answer = start_generate(std::string("hello\0world", 11));

  const shell::Answer rejected = answer.get();
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error(),
            "prompt contains NUL: nul byte found in provided data at position: 5");
  // The fake records a prompt before it runs the generate function, so an empty list means that
  // the bridge was not entered.
  EXPECT_TRUE(fake_.prompts().empty());
}

class FailingGenerateCommand : public ModelCommands {
 protected:
  FailingGenerateCommand()
      : ModelCommands([](const char*, std::int32_t* status) {
          *status = FM_GENERATE_ERROR;
          return bridge_text("The model is busy (error 3)");
        }) {}
};

// The bridge reports failure through the status and puts the reason in the returned text, which
// must arrive with no prefix added.
TEST_F(FailingGenerateCommand, RejectsWithTheBridgesTextUnchanged) {
  const shell::Answer rejected = start_generate("hello").get();

  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error(), "The model is busy (error 3)");
}

}  // namespace
}  // namespace kestul::local_llm::testing
