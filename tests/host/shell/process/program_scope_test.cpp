/*
 * Checks which programs a scope lets start, with which arguments and variables. Both tests build
 * the same scope, which holds one program entry, and look at what its resolve call returns: the
 * absolute path of the program, or an error. One test runs a table of spawns of the listed program
 * and compares the whole error text; the other asks for programs by names that the scope does not
 * list.
 */
#include "shell/process/program_scope.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace shell {
namespace {

// A runtime that may run one script, with one variable naming one file.
ProgramScope runtime_scope() {
  // The entry's paths are relative to the root given first: under /opt/app, `resources/cli.js`
  // stands for /opt/app/resources/cli.js, the form in which the tests pass and expect it.
  return ProgramScope("/opt/app", {{
                                      .program = "binaries/runtime",
                                      .arguments = {"resources/sidecar.mjs"},
                                      .environment = {{"CLI_PATH", "resources/cli.js"}},
                                  }});
}

struct SpawnCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  const char* refusal;  // a part of the error text; nullptr when the spawn is allowed
};

TEST(ProgramScopeTest, StartsTheRuntimeOnlyWithItsScriptAndVariables) {
  const std::string script = "/opt/app/resources/sidecar.mjs";
  const std::map<std::string, std::string> cli = {{"CLI_PATH", "/opt/app/resources/cli.js"}};
  const char* const bad_arguments = "its arguments are not the ones it may be started with";
  const ProgramScope scope = runtime_scope();
  // The first two rows show that the variable is optional. The third shows that the script is not
  // compared as raw text: `/opt/app/./resources//sidecar.mjs` names the same file and passes. A
  // list with anything before, after or in place of the script is refused.
  const std::vector<SpawnCase> cases = {
      {"the script alone", {script}, {}, nullptr},
      {"the script and its variable", {script}, cli, nullptr},
      {"the script spelled another way", {"/opt/app/./resources//sidecar.mjs"}, {}, nullptr},
      {"code to evaluate", {"-e", "require('child_process')"}, {}, bad_arguments},
      {"an option before the script", {"--inspect", script}, {}, bad_arguments},
      {"an argument after the script", {script, "extra"}, {}, bad_arguments},
      {"no script", {}, {}, bad_arguments},
      {"another script", {"/tmp/evil.mjs"}, {}, bad_arguments},
      {"a relative script", {"resources/sidecar.mjs"}, {}, bad_arguments},
      {"an option variable",
       {script},
       {{"NODE_OPTIONS", "--require /tmp/evil.js"}},
       "the environment variable `NODE_OPTIONS` may not be set for it"},
      {"the variable naming another file",
       {script},
       {{"CLI_PATH", "/tmp/evil"}},
       "the environment variable `CLI_PATH` must name /opt/app/resources/cli.js"},
  };
  for (const SpawnCase& spawn : cases) {
    Result<std::filesystem::path> resolved =
        scope.resolve("binaries/runtime", spawn.args, spawn.env);
    if (spawn.refusal == nullptr) {
      // ASSERT rather than EXPECT, because the next line dereferences the result, which holds no
      // path after a refusal.
      ASSERT_TRUE(resolved.ok()) << spawn.name << ": " << resolved.error();
      EXPECT_EQ(*resolved, "/opt/app/binaries/runtime") << spawn.name;
    } else {
      ASSERT_FALSE(resolved.ok()) << spawn.name;
      EXPECT_EQ(resolved.error(),
                "refused to start `binaries/runtime`: " + std::string(spawn.refusal))
          << spawn.name;
    }
  }
}

TEST(ProgramScopeTest, RefusesProgramsOutsideIt) {
  const ProgramScope scope = runtime_scope();
  // Program names must match the entry as written, unlike the script argument:
  // `binaries/./runtime` and the absolute path point at the listed program and are still refused.
  // The arguments passed are ones the runtime accepts, so the name alone decides.
  for (const char* program : {"binaries/other", "/opt/app/binaries/runtime", "binaries/./runtime",
                              "../binaries/runtime", "runtime", ""}) {
    Result<std::filesystem::path> resolved =
        scope.resolve(program, {"/opt/app/resources/sidecar.mjs"}, {});
    ASSERT_FALSE(resolved.ok()) << program;
    EXPECT_EQ(resolved.error(), "program `" + std::string(program) +
                                    "` is not in the scope of programs that may be started");
  }
}

}  // namespace
}  // namespace shell
