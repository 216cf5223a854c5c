#include "shell/deeplink/deep_links.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/deeplink/deep_link_commands.h"

namespace shell {
namespace {

using nlohmann::json;

constexpr std::string_view kPrefix = "window.__page&&window.__page.deliver(";

// The host's deep links with a page that listens to their event and keeps what it gets.
class DeepLinksTest : public testing::Test {
 protected:
  DeepLinksTest() {
    register_deep_link_commands(table, links);
    events.listen(kDeepLinkEvent);
  }

  // The payloads of every event the page got so far.
  std::vector<json> delivered() {
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
    return payloads;
  }

  json current() {
    const Command* command = table.find("deep-link|get_current");
    EXPECT_NE(command, nullptr);
    return command->run(Args(command->declaration, json::object()))->value();
  }

  std::vector<json> payloads;
  EventHub events{"__page", [this](const std::string& script, const EventHub::Delivered& done) {
                    const json batch = json::parse(
                        script.substr(kPrefix.size(), script.size() - kPrefix.size() - 1));
                    for (const json& item : batch) {
                      EXPECT_EQ(item.at("event"), kDeepLinkEvent);
                      payloads.push_back(item.at("payload"));
                    }
                    done();
                  }};
  DeepLinks links{events};
  CommandTable table;
};

TEST_F(DeepLinksTest, NothingIsCurrentBeforeTheFirstOpening) {
  EXPECT_EQ(current(), json());
  EXPECT_TRUE(delivered().empty());
}

TEST_F(DeepLinksTest, EachOpeningIsAnnouncedAndReplacesTheLast) {
  links.opened({"kestul://first", "kestul:second"});
  EXPECT_EQ(delivered(), std::vector<json>{json::array({"kestul://first", "kestul:second"})});
  EXPECT_EQ(current(), json::array({"kestul://first", "kestul:second"}));

  links.opened({"kestul://third"});
  EXPECT_EQ(delivered().back(), json::array({"kestul://third"}));
  EXPECT_EQ(current(), json::array({"kestul://third"}));
}

TEST_F(DeepLinksTest, AnOpeningBeforeThePageListensIsStillCurrent) {
  events.unlisten(kDeepLinkEvent);
  links.opened({"kestul://early"});
  EXPECT_TRUE(delivered().empty());
  EXPECT_EQ(current(), json::array({"kestul://early"}));
}

}  // namespace
}  // namespace shell
