/*
 * Checks how the hub carries events from host to page. emit hands a payload to host handlers at
 * once and queues it for the page if the page listens; a turn of the main loop sends the queue as
 * a script, within the batch limits. The next batch waits until the page calls the completion of
 * the last one. FakePage can hold those completions, so tests decide when the page has run a
 * script, and run_loop lets the hub act.
 */
#include "shell/events/event_hub.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nlohmann::json;
using shell::EventHub;

constexpr const char* kReceiver = "__pageHost";
constexpr std::string_view kPrefix = "window.__pageHost&&window.__pageHost.deliver(";

// The page end of the hub: keeps each script's batch and its completion, which a test
// calls when the page would have run the script.
struct FakePage {
  std::vector<json> batches;
  std::vector<EventHub::Delivered> completions;
  bool completes_at_once = false;

  // The returned function keeps a pointer to this page, so the page must stay in place and outlive
  // its use; tests declare it before the hub.
  EventHub::Deliver deliver() {
    return [this](const std::string& script, EventHub::Delivered delivered) {
      // The substr below relies on this exact shape.
      EXPECT_TRUE(script.starts_with(kPrefix) && script.ends_with(")")) << script;
      batches.push_back(
          json::parse(script.substr(kPrefix.size(), script.size() - kPrefix.size() - 1)));
      // Completing here calls back into the hub while it is still delivering; keeping the
      // completion leaves the batch in flight.
      if (completes_at_once) {
        delivered();
      } else {
        completions.push_back(std::move(delivered));
      }
    };
  }

  // Every payload delivered so far, in delivery order.
  [[nodiscard]] std::vector<json> payloads() const {
    std::vector<json> all;
    for (const json& batch : batches) {
      for (const json& item : batch) {
        all.push_back(item.at("payload"));
      }
    }
    return all;
  }
};

void run_loop() {
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

// Half-open: numbers(0, 3) is 0, 1, 2.
std::vector<json> numbers(int from, int to) {
  std::vector<json> all;
  for (int n = from; n < to; ++n) {
    all.emplace_back(n);
  }
  return all;
}

void emit_numbers(EventHub& hub, int from, int to) {
  for (int n = from; n < to; ++n) {
    hub.emit("process", n);
  }
}

TEST(EventHub, DeliversOneTurnsListenedEventsInOneScriptInOrder) {
  FakePage page;
  EventHub hub(kReceiver, page.deliver());
  hub.listen("process");
  std::vector<json> heard_by_host;
  hub.on("other", [&](const json& payload) { heard_by_host.push_back(payload); });

  hub.emit("process", 1);
  hub.emit("other", "host only");
  hub.emit("process", 2);
  // Nothing goes out during emit, but the host handler has already run.
  EXPECT_TRUE(page.batches.empty());
  EXPECT_EQ(heard_by_host, std::vector<json>{"host only"});

  run_loop();
  ASSERT_EQ(page.batches.size(), 1U);
  EXPECT_EQ(page.batches[0], json::parse(R"([{"event":"process","payload":1},
                                             {"event":"process","payload":2}])"));
}

TEST(EventHub, KeepsTheMemberOrderOfAnOrderedPayload) {
  std::vector<std::string> scripts;
  // The raw script is kept because parsing into json would sort the members and hide their order.
  EventHub hub(kReceiver, [&](const std::string& script, const EventHub::Delivered& delivered) {
    scripts.push_back(script);
    delivered();
  });
  hub.listen("shot");
  std::vector<json> heard_by_host;
  hub.on("shot", [&](const json& payload) { heard_by_host.push_back(payload); });

  nlohmann::ordered_json payload;
  payload["zebra"] = 1;
  payload["apple"] = nullptr;
  hub.emit_ordered("shot", payload);
  run_loop();

  ASSERT_EQ(scripts.size(), 1U);
  EXPECT_EQ(scripts[0],
            std::string(kPrefix) + R"([{"event":"shot","payload":{"zebra":1,"apple":null}}]))");
  EXPECT_EQ(heard_by_host, std::vector<json>{json::parse(R"({"zebra":1,"apple":null})")});
}

TEST(EventHub, SendsNoSecondBatchUntilThePageRanTheFirst) {
  FakePage page;
  EventHub hub(kReceiver, page.deliver());
  hub.listen("process");

  emit_numbers(hub, 0, 3);
  run_loop();
  emit_numbers(hub, 3, 5);
  run_loop();
  emit_numbers(hub, 5, 8);
  run_loop();
  // The loop ran three times, yet events 3 to 7 wait, as the first completion is still held.
  ASSERT_EQ(page.batches.size(), 1U);
  EXPECT_EQ(page.payloads(), numbers(0, 3));

  page.completions.at(0)();
  run_loop();
  // Everything queued meanwhile goes together, after the first batch.
  ASSERT_EQ(page.batches.size(), 2U);
  EXPECT_EQ(page.payloads(), numbers(0, 8));

  // With the queue empty a completion sends nothing, but it must free the hub, or event 8 would
  // stay queued.
  page.completions.at(1)();
  run_loop();
  EXPECT_EQ(page.batches.size(), 2U);
  hub.emit("process", 8);
  run_loop();
  EXPECT_EQ(page.payloads(), numbers(0, 9));
}

struct CapCase {
  const char* name;
  EventHub::BatchLimits limits;
  std::vector<std::size_t> batch_sizes;
};

// Names the case in test output instead of its bytes.
void PrintTo(const CapCase& cap, std::ostream* out) { *out << cap.name; }

// Every event of the flood below serialises to this many bytes.
constexpr std::size_t kEventBytes =
    std::string_view(R"({"event":"process","payload":"payload-00"})").size();

class EventHubCap : public testing::TestWithParam<CapCase> {};

TEST_P(EventHubCap, SplitsAFloodIntoCappedBatchesWithoutLosingOrReordering) {
  const CapCase& cap = GetParam();
  FakePage page;
  EventHub hub(kReceiver, page.deliver(), cap.limits);
  hub.listen("process");
  std::vector<json> sent;
  for (int n = 0; n < 10; ++n) {
    // One digit keeps all ten payloads the same length, which kEventBytes counts on.
    sent.emplace_back("payload-0" + std::to_string(n));
    hub.emit("process", sent.back());
  }
  run_loop();
  while (!page.completions.empty()) {
    // Moved out and erased before the call, since the next batch may add a completion to the same
    // vector.
    auto delivered = std::move(page.completions.front());
    page.completions.erase(page.completions.begin());
    delivered();
    run_loop();
  }
  std::vector<std::size_t> sizes;
  for (const json& batch : page.batches) {
    sizes.push_back(batch.size());
  }
  EXPECT_EQ(sizes, cap.batch_sizes);
  EXPECT_EQ(page.payloads(), sent);
}

// An event takes 42 bytes, so a cap of 126 holds three and ten events split 3, 3, 3, 1; the commas
// and brackets of the batch are not counted. An event above the cap still goes, alone in its
// batch, so it cannot block the queue.
INSTANTIATE_TEST_SUITE_P(
    Limits, EventHubCap,
    testing::Values(CapCase{"roomy", {.events = 100, .bytes = 10000}, {10}},
                    CapCase{"by_count", {.events = 4, .bytes = 10000}, {4, 4, 2}},
                    CapCase{"by_bytes", {.events = 100, .bytes = 3 * kEventBytes}, {3, 3, 3, 1}},
                    CapCase{"event_larger_than_the_byte_cap",
                            {.events = 100, .bytes = 5},
                            {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}),
    [](const testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

TEST(EventHub, APageThatCompletesAtOnceStillGetsEveryEventInOrder) {
  FakePage page;
  page.completes_at_once = true;
  EventHub hub(kReceiver, page.deliver(), {.events = 3});
  hub.listen("process");
  emit_numbers(hub, 0, 10);
  run_loop();
  // Ten events by threes: 3, 3, 3 and 1.
  EXPECT_EQ(page.batches.size(), 4U);
  EXPECT_EQ(page.payloads(), numbers(0, 10));
}

TEST(EventHub, ACompletionAfterTheHubIsGoneIsHarmless) {
  FakePage page;
  auto hub = std::make_unique<EventHub>(kReceiver, page.deliver());
  hub->listen("process");
  emit_numbers(*hub, 0, 2);
  run_loop();
  // Queued behind the first batch, whose completion is still held; they never reach the page.
  emit_numbers(*hub, 2, 4);
  hub.reset();
  ASSERT_EQ(page.completions.size(), 1U);
  // Runs after the hub is destroyed, so the completion must not reach into it.
  page.completions[0]();
  run_loop();
  EXPECT_EQ(page.payloads(), numbers(0, 2));
}

}  // namespace
