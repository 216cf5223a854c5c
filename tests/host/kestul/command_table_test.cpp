// The commands as the build hands them to the page: the declarations that the page's command
// client is written from are those the program registers, each with its handler, and each
// permission the program grants lets some of them through. That the page calls every command
// it is granted is checked on the interface's side, by the TypeScript compiler
// (tests/interface/commandGrant.test.ts).

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "kestul/commands.h"
#include "kestul/config.h"
#include "shell/process/process_commands.h"

namespace kestul {
namespace {

using Key = std::tuple<std::string_view, std::string_view, shell::Execution,
                       std::array<std::string_view, shell::CommandDeclaration::kMaxArguments>>;

Key key(const shell::CommandDeclaration& declaration) {
  return {declaration.name, declaration.permission, declaration.execution, declaration.arguments};
}

class CommandTableTest : public testing::Test {
 protected:
  CommandTableTest() {
    register_commands(app, Facilities{scratch, processes, store, secrets, model_workers, tray,
                                      notifications, spotlight_pin});
  }

  const Configuration config = make_configuration();
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "kestul-table";
  shell::Application app{config.application};
  shell::ProcessFacility processes{scratch, config.spawnable_programs,
                                   shell::process_event_sink(app.events())};
  shell::KeyValueStore store{scratch / "data"};
  const shell::SecretStore secrets{config.application.id, config.application.product_name};
  shell::WorkerPool model_workers;
  shell::Tray tray{config.application.id};
  const shell::Notifications notifications{config.application.product_name};
  SpotlightPin spotlight_pin;
};

TEST_F(CommandTableTest, TheClientIsWrittenFromTheRegisteredDeclarations) {
  std::set<Key> registered;
  for (const shell::CommandDeclaration& declaration : app.commands().declarations()) {
    registered.insert(key(declaration));
    EXPECT_NE(app.commands().find(declaration.name), nullptr)
        << declaration.name << " is declared but not handled";
  }
  std::set<Key> written;
  for (const shell::CommandDeclaration& declaration : command_declarations()) {
    EXPECT_TRUE(written.insert(key(declaration)).second) << declaration.name << " twice";
  }
  EXPECT_EQ(written, registered);
}

TEST_F(CommandTableTest, EveryGrantedPermissionLetsACommandThrough) {
  std::set<std::string, std::less<>> needed;
  for (const shell::CommandDeclaration& declaration : command_declarations()) {
    needed.emplace(declaration.permission);
  }
  for (const std::string& permission : config.application.permissions) {
    EXPECT_TRUE(needed.contains(permission)) << permission << " is granted but no command needs it";
  }
}

}  // namespace
}  // namespace kestul
