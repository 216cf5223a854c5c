/*
 * Checks how request paths map to resources in a GLib bundle, and how file suffixes map to content
 * types. The fixture writes files to a temporary directory, compiles two of them into a bundle
 * with glib-compile-resources and registers it for the whole process, so lookups under `/test/ui`
 * find them until teardown unregisters it.
 */
#include "shell/scheme/embedded_assets.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <array>

namespace {

// Registers a small resource bundle built in memory for the test.
class EmbeddedAssetsTest : public testing::Test {
 protected:
  void SetUp() override {
    GError* error = nullptr;
    gchar* dir = g_dir_make_tmp("assets-XXXXXX", &error);
    ASSERT_NE(dir, nullptr);
    root = dir;
    // GLib allocated the name, and `root` holds its own copy by now.
    g_free(dir);
    write("index.html", "<p>index</p>");
    write("main.js", "1");
    // Lies beside the other sources but is not listed in the XML, so it exists on disk and not in
    // the bundle.
    write("secret.txt", "outside");
    std::string xml = root + "/test.gresource.xml";
    write("test.gresource.xml",
          "<gresources><gresource prefix=\"/test/ui\"><file>index.html</file>"
          "<file>main.js</file></gresource></gresources>");
    std::string bundle = root + "/test.gresource";
    std::string command =
        "glib-compile-resources --sourcedir=" + root + " --target=" + bundle + " " + xml;
    ASSERT_EQ(std::system(command.c_str()), 0);
    resource = g_resource_load(bundle.c_str(), &error);
    ASSERT_NE(resource, nullptr);
    g_resources_register(resource);
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT ended SetUp early, and then there may be no resource to
    // release.
    if (resource != nullptr) {
      g_resources_unregister(resource);
      g_resource_unref(resource);
    }
  }
  void write(const std::string& name, const std::string& text) const {
    ASSERT_TRUE(g_file_set_contents((root + "/" + name).c_str(), text.c_str(), -1, nullptr));
  }

  std::string root;
  GResource* resource = nullptr;
  shell::EmbeddedAssets assets{"/test/ui", "index.html"};
};

TEST_F(EmbeddedAssetsTest, ServesOnlyEmbeddedFilesByPlainPaths) {
  EXPECT_EQ(assets.resource_path("/"), "/test/ui/index.html");
  EXPECT_EQ(assets.resource_path("/index.html"), "/test/ui/index.html");
  EXPECT_EQ(assets.resource_path("/main.js"), "/test/ui/main.js");
  // Apart from `/secret.txt`, `/missing.css` and the passwd path, the non-empty entries are odd
  // spellings around a real file. `/../ui/main.js` would reach main.js if dots were resolved, and
  // must be refused instead.
  const std::array refused = {
      "/secret.txt",     "/../ui/main.js",    "/./main.js",
      "/%2e%2e/main.js", "//main.js",         "/main.js/..",
      "main.js",         "/a\\..\\main.js",   "",
      "/missing.css",    "/../../etc/passwd",
  };
  for (const char* path : refused) {
    EXPECT_FALSE(assets.resource_path(path).has_value()) << path;
  }
}

TEST(ContentType, FollowsTheFileSuffix) {
  EXPECT_EQ(shell::EmbeddedAssets::content_type("/a/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(shell::EmbeddedAssets::content_type("main.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(shell::EmbeddedAssets::content_type("f.woff2"), "font/woff2");
  EXPECT_EQ(shell::EmbeddedAssets::content_type("blob"), "application/octet-stream");
}

}  // namespace
