// Runs inside with-keyring.sh: a private session bus with an unlocked gnome-keyring, which the
// tests check from outside with secret-tool.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/glib/argv.h"
#include "shell/glib/holders.h"
#include "shell/secrets/secret_store.h"

namespace shell {
namespace {

// The store and secret-tool must both use this service attribute, or neither would find the
// other's items.
constexpr const char* kService = "dev.kestul.Kestul";

// The status stays -1 when the tool did not run or was ended by a signal, so it cannot pass for
// the 0 of a success.
struct ToolRun {
  int status = -1;
  std::string output;
};

// Runs secret-tool to its end, feeding `input` to its stdin and collecting what it prints. Stderr
// is merged into the output, so the tool's own complaints show up in failure messages.
ToolRun secret_tool(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<const char*> argv = c_argv("secret-tool", args);
  UniqueError error;
  const auto process = Ref<GSubprocess>::adopt(g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_MERGE),
      out(error)));
  const UniqueBytes stdin_bytes(g_bytes_new(input.data(), input.size()));
  UniqueBytes output;
  // Communicate also closes stdin after the input, which `store` needs to know that the secret is
  // complete, and waits for the process, without which its exit status could not be asked for.
  if (!process || g_subprocess_communicate(process.get(), stdin_bytes.get(), nullptr, out(output),
                                           nullptr, out(error)) == FALSE) {
    ADD_FAILURE() << "secret-tool did not run: " << error->message;
    return {};
  }
  gsize size = 0;
  // The data pointer may be null when there are no bytes, so the string below is built from it
  // only for a size above zero.
  const auto* data = static_cast<const char*>(g_bytes_get_data(output.get(), &size));
  return {g_subprocess_get_if_exited(process.get()) != FALSE
              ? g_subprocess_get_exit_status(process.get())
              : -1,
          size > 0 ? std::string(data, size) : std::string()};
}

// What the keyring holds for the key, as secret-tool sees it.
std::optional<std::string> looked_up(const std::string& key) {
  // The tool exits with a nonzero status when nothing matches. A tool that could not run ends as
  // nullopt too, but has already recorded a test failure.
  ToolRun run = secret_tool({"lookup", "service", kService, "account", key});
  if (run.status != 0) {
    return std::nullopt;
  }
  return run.output;
}

// secret-tool's listing of every item for the key.
std::string listing(const std::string& key) {
  // Without `--all` the search stops at the first match, and a duplicate item would go unseen.
  return secret_tool({"search", "--all", "service", kService, "account", key}).output;
}

// Each item in the listing opens with its object path in brackets at the start of a line. The loop
// counts those that follow a line break, and the last line adds one that opens the text: `[/a]`, a
// label line and `[/b]` give 1 + 1 = 2.
int count_items(const std::string& key) {
  const std::string items = listing(key);
  int count = 0;
  for (std::size_t at = items.find("\n[/"); at != std::string::npos;
       at = items.find("\n[/", at + 1)) {
    ++count;
  }
  return count + (items.starts_with("[/") ? 1 : 0);
}

// Nothing clears the keyring between tests, so each test uses keys of its own.
class SecretStoreTest : public testing::Test {
 protected:
  SecretStore secrets_{kService, "kestul"};
};

// The Result tells whether the keyring could be asked, the optional inside it whether an item was
// there. A missing key is therefore a success holding nullopt.
TEST_F(SecretStoreTest, AKeyNeverWrittenIsNoneAndDeletesWithoutError) {
  Result<std::optional<std::string>> found = secrets_.get("never-written");
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, std::nullopt);
  Status removed = secrets_.remove("never-written");
  EXPECT_TRUE(removed.ok()) << removed.error();
}

TEST_F(SecretStoreTest, SetStoresOneLabelledItemThatOtherToolsFind) {
  ASSERT_TRUE(secrets_.set("session_token", "tok-1 ✓").ok());
  EXPECT_EQ(looked_up("session_token"), "tok-1 ✓");
  // The label is made of the store's second argument and the key, here `kestul` and
  // `session_token`.
  EXPECT_NE(listing("session_token").find("label = kestul: session_token"), std::string::npos)
      << listing("session_token");
  EXPECT_EQ(*secrets_.get("session_token"), "tok-1 ✓");
}

TEST_F(SecretStoreTest, SettingAKeyAgainReplacesItsValueInTheOneItem) {
  ASSERT_TRUE(secrets_.set("twice", "first").ok());
  ASSERT_TRUE(secrets_.set("twice", "second").ok());
  // Counted as well as read, because a lookup gives one value even if an older item were still
  // there.
  EXPECT_EQ(count_items("twice"), 1) << listing("twice");
  EXPECT_EQ(looked_up("twice"), "second");
  EXPECT_EQ(*secrets_.get("twice"), "second");
}

TEST_F(SecretStoreTest, DeleteRemovesTheItemAndLeavesOtherKeys) {
  ASSERT_TRUE(secrets_.set("doomed", "value").ok());
  ASSERT_TRUE(secrets_.set("neighbour", "stays").ok());
  ASSERT_TRUE(secrets_.remove("doomed").ok());
  EXPECT_EQ(looked_up("doomed"), std::nullopt);
  EXPECT_EQ(count_items("doomed"), 0);
  EXPECT_EQ(*secrets_.get("doomed"), std::nullopt);
  EXPECT_EQ(*secrets_.get("neighbour"), "stays");
}

TEST_F(SecretStoreTest, KeepsTheExactTextWithLineBreaksAndNul) {
  using namespace std::string_literals;
  // The `s` suffix keeps the full length; as a plain literal the text would end at the NUL.
  const std::string text = "line one\nline two\0after nul ✓"s;
  ASSERT_TRUE(secrets_.set("exact", text).ok());
  EXPECT_EQ(*secrets_.get("exact"), text);
}

TEST_F(SecretStoreTest, ReadsAnItemThatAnotherToolStoredForTheSameServiceAndAccount) {
  // The label differs from the one the store would write, so the item has to be found by its
  // attributes.
  ASSERT_EQ(secret_tool({"store", "--label", "outside", "service", kService, "account", "outside"},
                        "made elsewhere")
                .status,
            0);
  EXPECT_EQ(*secrets_.get("outside"), "made elsewhere");
  ASSERT_TRUE(secrets_.remove("outside").ok());
  EXPECT_EQ(looked_up("outside"), std::nullopt);
}

TEST_F(SecretStoreTest, DataThatIsNotUtf8TextIsAnError) {
  // The bytes 0xFF and 0xFE never occur in UTF-8.
  ASSERT_EQ(secret_tool({"store", "--label", "binary", "service", kService, "account", "binary"},
                        "\xff\xfe")
                .status,
            0);
  Result<std::optional<std::string>> found = secrets_.get("binary");
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().find("not UTF-8"), std::string::npos) << found.error();
}

TEST_F(SecretStoreTest, AnotherServiceDoesNotSeeTheItems) {
  ASSERT_TRUE(secrets_.set("shared-name", "mine").ok());
  const SecretStore other("dev.example.Other", "other");
  EXPECT_EQ(*other.get("shared-name"), std::nullopt);
  // Removing succeeds because a missing key is no error, and must not touch the item of the same
  // name under the first service.
  ASSERT_TRUE(other.remove("shared-name").ok());
  EXPECT_EQ(*secrets_.get("shared-name"), "mine");
}

}  // namespace
}  // namespace shell
