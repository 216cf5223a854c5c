/*
 * Checks where the shell looks for files: relative resource names are joined to a base directory
 * and may not leave it, the resource directory is that of the running executable, and the home
 * directory comes from the environment.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/paths/resource_paths.h"
#include "support/case_name.h"

namespace shell {
namespace {

struct ResolveCase {
  const char* relative;
  const char* resolved;  // nullptr: refused
};

class ResolveInsideTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveInsideTest, StaysInsideTheBase) {
  Result<std::filesystem::path> resolved = resolve_inside("/opt/kestul", GetParam().relative);
  if (GetParam().resolved == nullptr) {
    // The message is built only if the check fails, which is when a path exists to be printed.
    EXPECT_FALSE(resolved.ok()) << GetParam().relative << " gave " << resolved->string();
    return;
  }
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  EXPECT_EQ(resolved->string(), GetParam().resolved);
}

// Only a whole ".." component is refused; dots within a name, as in "a..b/c..", are kept, and a
// leading "./" is dropped. "resources/.." is refused although it leads no further than the base
// itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveInsideTest,
    testing::Values(ResolveCase{"resources/sidecar.mjs", "/opt/kestul/resources/sidecar.mjs"},
                    ResolveCase{"resources/claude-code/claude",
                                "/opt/kestul/resources/claude-code/claude"},
                    ResolveCase{"./binaries/runtime", "/opt/kestul/binaries/runtime"},
                    ResolveCase{"a..b/c..", "/opt/kestul/a..b/c.."},
                    ResolveCase{"/etc/passwd", nullptr}, ResolveCase{"../etc/passwd", nullptr},
                    ResolveCase{"resources/../../etc/passwd", nullptr},
                    ResolveCase{"resources/..", nullptr}, ResolveCase{"..", nullptr}),
    [](const testing::TestParamInfo<ResolveCase>& info) {
      return host_test::case_name(info.param.relative, info.index);
    });

TEST(ResourceDirTest, IsTheDirectoryOfTheRunningExecutable) {
  Result<std::filesystem::path> dir = resource_dir();
  ASSERT_TRUE(dir.ok()) << dir.error();
  // Both sides are made canonical, so a symbolic link on the way to the build directory does not
  // matter.
  EXPECT_EQ(std::filesystem::canonical(*dir),
            std::filesystem::canonical(std::filesystem::path(TEST_EXECUTABLE_DIR)));
}

TEST(HomeDirTest, FollowsHOME) {
  g_setenv("HOME", "/home/kestul-test-user", TRUE);
  EXPECT_EQ(home_dir(), "/home/kestul-test-user");
}

}  // namespace
}  // namespace shell
