/*
 * Tests the library's C calls, fm_generate and fm_availability, with a scripted backend in the
 * model's place. Each test builds a ScriptedBackend from an availability code and a function that
 * plays the session, installs it, calls through the C interface and compares what comes back. The
 * script receives the prompt as the session sees it, and its return value or exception decides the
 * outcome. Scripts run off the caller's thread, so the data they share with a test needs care.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge_reply.h"
#include "scripted_backend.h"
#include "vorrel.h"

namespace vorrel::testing {
namespace {

// Thrown by a session that ends without an answer and without a describable error.
struct Abandoned {};

struct OutcomeCase {
  const char* name;
  ScriptedBackend::Respond respond;
  Reply expected;
};

class GenerationOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(GenerationOutcome, StatusAndTextFollowTheSessionsOutcome) {
  const ScriptedBackend backend(FM_AVAILABLE, GetParam().respond);
  // Declared after the backend it points to, so it is destroyed first.
  const InstalledBackend installed(&backend);

  EXPECT_EQ(call_generate("hello"), GetParam().expected);
  // Holds for the failing outcomes too: a session that throws is not tried again.
  EXPECT_EQ(backend.sessions_opened(), 1);
}

// The length 12 counts 6 bytes of "before", the NUL and 5 bytes of "after", so the session really
// answers with all of them. The reply is a C string, which ends at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GenerationOutcome,
    ::testing::Values(
        OutcomeCase{"answer",
                    [](const std::string& prompt) { return "you said " + prompt; },
                    {FM_GENERATE_OK, "you said hello"}},
        OutcomeCase{
            "empty_answer", [](const std::string&) { return std::string(); }, {FM_GENERATE_OK, ""}},
        OutcomeCase{"answer_cut_at_nul",
                    [](const std::string&) { return std::string("before\0after", 12); },
                    {FM_GENERATE_OK, "before"}},
        OutcomeCase{"error_text_unchanged",
                    [](const std::string&) -> std::string {
                      throw std::runtime_error("The model refused: unsafe content (code 7)");
                    },
                    {FM_GENERATE_ERROR, "The model refused: unsafe content (code 7)"}},
        OutcomeCase{"no_outcome",
                    [](const std::string&) -> std::string { throw Abandoned{}; },
                    {FM_GENERATE_NO_RESULT, "no result"}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

struct PromptCase {
  const char* name;
  const char* prompt;
  const char* reaches_session;
};

class PromptDecoding : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptDecoding, SessionGetsThePromptAsValidUtf8) {
  // The script writes this on the session's thread; the test reads it after call_generate has
  // returned.
  std::string received;
  const ScriptedBackend backend(FM_AVAILABLE, [&received](const std::string& prompt) {
    received = prompt;
    return std::string("ok");
  });
  const InstalledBackend installed(&backend);

  ASSERT_EQ(call_generate(GetParam().prompt).status, FM_GENERATE_OK);
  EXPECT_EQ(received, GetParam().reaches_session);
}

// Bytes that are not valid UTF-8 become U+FFFD, which is EF BF BD. The stray FF gives one of them,
// and ED A0 80, an encoded surrogate, gives three, one for each byte. The "b" is a literal of its
// own because a hex escape would otherwise take it as a further digit.
INSTANTIATE_TEST_SUITE_P(Prompts, PromptDecoding,
                         ::testing::Values(PromptCase{"empty", "", ""},
                                           PromptCase{"ascii", "write a haiku", "write a haiku"},
                                           PromptCase{"multibyte", "caf\xC3\xA9 \xF0\x9F\x98\x80",
                                                      "caf\xC3\xA9 \xF0\x9F\x98\x80"},
                                           PromptCase{"stray_byte",
                                                      "a\xFF"
                                                      "b",
                                                      "a\xEF\xBF\xBD"
                                                      "b"},
                                           PromptCase{"encoded_surrogate", "x\xED\xA0\x80",
                                                      "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
                         [](const ::testing::TestParamInfo<PromptCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Generation, EachCallRunsAFreshSessionOffTheCallersThread) {
  std::mutex guard;
  std::vector<std::thread::id> session_threads;
  const ScriptedBackend backend(FM_AVAILABLE, [&](const std::string& prompt) {
    // The script runs on threads of the library, so the shared vector is changed under a lock.
    const std::scoped_lock hold(guard);
    session_threads.push_back(std::this_thread::get_id());
    return prompt;
  });
  const InstalledBackend installed(&backend);

  EXPECT_EQ(call_generate("first"), (Reply{FM_GENERATE_OK, "first"}));
  EXPECT_EQ(call_generate("second"), (Reply{FM_GENERATE_OK, "second"}));

  EXPECT_EQ(backend.sessions_opened(), 2);
  ASSERT_EQ(session_threads.size(), 2U);
  // Compares with the caller's thread alone; the two sessions may share a thread.
  for (const auto& id : session_threads) {
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(Generation, ConcurrentCallersEachGetTheirOwnAnswer) {
  constexpr int kCallers = 8;
  // Every session waits until all callers are inside the library, so the calls truly overlap.
  std::latch all_in_flight(kCallers);
  const ScriptedBackend backend(FM_AVAILABLE, [&all_in_flight](const std::string& prompt) {
    // If the library ran the calls one after another, the first session would wait here for good
    // and the test would hang instead of failing.
    all_in_flight.arrive_and_wait();
    return "answer to " + prompt;
  });
  const InstalledBackend installed(&backend);

  // Sized in advance, so each thread writes to its own element and the vector never grows
  // meanwhile.
  std::vector<Reply> replies(kCallers);
  std::vector<std::thread> callers;
  callers.reserve(kCallers);
  for (int i = 0; i < kCallers; ++i) {
    // The temporary prompt string lives until the end of the full expression, so its pointer stays
    // valid for the whole call.
    callers.emplace_back(
        [&replies, i] { replies[i] = call_generate(("prompt " + std::to_string(i)).c_str()); });
  }
  // The replies may be read only after every writer has been joined.
  for (auto& caller : callers) {
    caller.join();
  }

  for (int i = 0; i < kCallers; ++i) {
    EXPECT_EQ(replies[i], (Reply{FM_GENERATE_OK, "answer to prompt " + std::to_string(i)}));
  }
  EXPECT_EQ(backend.sessions_opened(), kCallers);
}

class Availability : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(Availability, ReportsTheBackendsCode) {
  const ScriptedBackend backend(GetParam(), [](const std::string&) { return std::string(); });
  const InstalledBackend installed(&backend);

  EXPECT_EQ(fm_availability(), GetParam());
  // Asking for availability must not open a session.
  EXPECT_EQ(backend.sessions_opened(), 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, Availability,
                         ::testing::Values(FM_AVAILABLE, FM_INTELLIGENCE_NOT_ENABLED,
                                           FM_MODEL_NOT_READY, FM_DEVICE_NOT_ELIGIBLE,
                                           FM_UNAVAILABLE_OTHER),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                           return "code_" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace vorrel::testing
