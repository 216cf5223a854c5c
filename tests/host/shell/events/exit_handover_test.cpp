/*
 * Runs an ExitHandover against an EventHub whose page is played in memory, and checks when the
 * callback given to request runs: at once if the page does not listen, on the page's answer, or at
 * the time limit. The page's side is acted out on the same hub, with listen for its interest and
 * emit for its answer. Scripts reach the page from the GLib main loop, so a test turns the loop
 * before it looks at them.
 */
#include "shell/events/exit_handover.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using shell::EventHub;
using shell::ExitHandover;
using namespace std::chrono_literals;

// A page that runs each delivered script at once, keeping the events it was handed.
struct Page {
  std::vector<std::string> scripts;
  EventHub hub{"__host", [this](const std::string& script, const EventHub::Delivered& delivered) {
                 scripts.push_back(script);
                 delivered();
               }};
};

// Runs the main loop until `done` holds or two seconds have passed.
template <typename Done>
void run_until(Done done) {
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (!done() && std::chrono::steady_clock::now() < end) {
    // This call blocks until some source is ready, and the deadline is looked at only between
    // calls. A pending timer, such as the handover's limit, is what wakes it.
    g_main_context_iteration(nullptr, TRUE);
  }
}

void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

TEST(ExitHandover, DoesNotWaitForAPageThatDoesNotListen) {
  Page page;
  ExitHandover handover(page.hub, 10s);
  int handed_over = 0;
  handover.request([&] { ++handed_over; });
  EXPECT_EQ(handed_over, 1);
  run_pending();
  EXPECT_TRUE(page.scripts.empty());
}

TEST(ExitHandover, AsksAfterTheEventsBeforeAndWaitsForTheAnswer) {
  Page page;
  // A limit of ten seconds cannot run out during the test, so only the answer can bring the
  // callback.
  ExitHandover handover(page.hub, 10s);
  page.hub.listen("process");
  page.hub.listen(std::string(ExitHandover::kExitRequested.name));
  page.hub.emit("process", json{{"line", "the last answer"}});
  int handed_over = 0;
  handover.request([&] { ++handed_over; });
  run_pending();
  // Both events were emitted before the loop turned, so they share one script, in the order of
  // emission.
  ASSERT_EQ(page.scripts.size(), 1U);
  EXPECT_NE(page.scripts[0].find(R"({"event":"process","payload":{"line":"the last answer"}},)"
                                 R"({"event":"exit-requested","payload":null})"),
            std::string::npos)
      << page.scripts[0];
  EXPECT_EQ(handed_over, 0);

  page.hub.emit(ExitHandover::kExitReady.name, nullptr);
  EXPECT_EQ(handed_over, 1);
  // A repeated answer must not run the callback a second time.
  page.hub.emit(ExitHandover::kExitReady.name, nullptr);
  EXPECT_EQ(handed_over, 1);
}

TEST(ExitHandover, GoesOnAtTheLimitWithoutTheAnswer) {
  Page page;
  ExitHandover handover(page.hub, 50ms);
  page.hub.listen(std::string(ExitHandover::kExitRequested.name));
  int handed_over = 0;
  // Taken before the request, so the measured time cannot come out shorter than the limit.
  const auto asked = std::chrono::steady_clock::now();
  handover.request([&] { ++handed_over; });
  run_until([&] { return handed_over > 0; });
  EXPECT_EQ(handed_over, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 50ms);
  // An answer after the limit changes nothing.
  page.hub.emit(ExitHandover::kExitReady.name, nullptr);
  EXPECT_EQ(handed_over, 1);
}

}  // namespace
