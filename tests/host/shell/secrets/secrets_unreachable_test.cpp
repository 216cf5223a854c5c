// Without a reachable Secret Service every call must fail with the store's own text; none may
// pass for a missing item.

#include <glib.h>
#include <gtest/gtest.h>

#include "shell/secrets/secret_store.h"

namespace shell {
namespace {

TEST(UnreachableSecretStoreTest, EveryCallFailsWithTheStoresText) {
  const SecretStore secrets("dev.kestul.Kestul", "kestul");
  Result<std::optional<std::string>> found = secrets.get("session_token");
  ASSERT_FALSE(found.ok());
  EXPECT_FALSE(found.error().empty());
  Status stored = secrets.set("session_token", "value");
  ASSERT_FALSE(stored.ok());
  EXPECT_FALSE(stored.error().empty());
  Status removed = secrets.remove("session_token");
  ASSERT_FALSE(removed.ok());
  EXPECT_FALSE(removed.error().empty());
}

}  // namespace
}  // namespace shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A session bus address where nothing listens, set before libsecret looks for one.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestul-test-bus", TRUE);
  return RUN_ALL_TESTS();
}
