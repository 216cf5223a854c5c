/*
 * Drives deep links through a real event hub to a page played by a lambda. Opened URLs go from
 * links into the hub, which sends them as a script when the main loop turns, and the fixture
 * unpacks that into payloads. Tests therefore read results through delivered(), which turns the
 * loop first.
 */
#include "shell/deeplink/deep_links.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace shell {
namespace {

using nlohmann::json;

constexpr std::string_view kPrefix = "window.__page&&window.__page.deliver(";

// The host's deep links with a page that listens to their event and keeps what it gets.
class DeepLinksTest : public testing::Test {
 protected:
  DeepLinksTest() { events.listen(std::string(kDeepLinkEvent.name)); }

  // The payloads of every event the page got so far.
  std::vector<json> delivered() {
    // Runs what is ready without blocking, until nothing is left.
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
    return payloads;
  }

  std::vector<json> payloads;
  EventHub events{"__page", [this](const std::string& script, const EventHub::Delivered& done) {
                    // Cuts off the call's prefix and its closing parenthesis, leaving the JSON
                    // array of events.
                    const json batch = json::parse(
                        script.substr(kPrefix.size(), script.size() - kPrefix.size() - 1));
                    for (const json& item : batch) {
                      EXPECT_EQ(item.at("event"), kDeepLinkEvent.name);
                      payloads.push_back(item.at("payload"));
                    }
                    done();
                  }};
  // Declared after events, which it is built from.
  DeepLinks links{events};
};

TEST_F(DeepLinksTest, EachOpeningIsAnnouncedWithItsUrlsInOrder) {
  links.opened({"kestul://first", "kestul:second"});
  links.opened({"kestul://third"});
  EXPECT_EQ(delivered(), (std::vector<json>{json::array({"kestul://first", "kestul:second"}),
                                            json::array({"kestul://third"})}));
}

TEST_F(DeepLinksTest, AnOpeningBeforeThePageListensReachesNoOne) {
  // Undoes the listen of the constructor.
  events.unlisten(std::string(kDeepLinkEvent.name));
  links.opened({"kestul://early"});
  EXPECT_TRUE(delivered().empty());
}

}  // namespace
}  // namespace shell
