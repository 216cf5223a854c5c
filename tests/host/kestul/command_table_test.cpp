// The host's declared commands against the page's own list of what it calls: the page calls
// nothing the host does not serve, and the host grants the page nothing it never calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "kestul/commands.h"
#include "kestul/config.h"
#include "shell/process/process_commands.h"

namespace kestul {
namespace {

// The names in the page's `commandNames` list.
std::set<std::string> page_command_names() {
  std::ifstream file(INTERFACE_HOST_MODULE);
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  std::smatch list;
  const std::regex list_pattern(R"(export const commandNames = \[([^\]]*)\] as const;)");
  EXPECT_TRUE(std::regex_search(source, list, list_pattern)) << "no commandNames list";
  std::set<std::string> names;
  const std::string entries = list[1];
  const std::regex name_pattern(R"re("([^"]+)")re");
  for (auto found = std::sregex_iterator(entries.begin(), entries.end(), name_pattern);
       found != std::sregex_iterator(); ++found) {
    names.insert((*found)[1]);
  }
  return names;
}

TEST(CommandTable, MatchesThePagesListBothWays) {
  const Configuration config = make_configuration();
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "kestul-table";
  shell::Application app(config.application);
  shell::ProcessFacility processes(scratch, config.spawnable_programs,
                                   shell::process_event_sink(app.events()));
  shell::KeyValueStore store(scratch / "data");
  const shell::SecretStore secrets(config.application.id, config.application.product_name);
  shell::WorkerPool model_workers;
  const shell::DeepLinks deep_links(app.events());
  shell::Tray tray(config.application.id);
  const shell::Notifications notifications(config.application.product_name);
  SpotlightPin spotlight_pin;
  register_commands(app, Facilities{scratch, processes, store, secrets, model_workers, deep_links,
                                    tray, notifications, spotlight_pin});

  const std::set<std::string> page = page_command_names();
  ASSERT_FALSE(page.empty());
  std::set<std::string> granted;
  std::set<std::string> permissions_used;
  for (const shell::CommandDeclaration& declaration : app.commands().declarations()) {
    const std::string name(declaration.name);
    EXPECT_NE(app.commands().find(name), nullptr) << name << " is declared but not handled";
    if (config.application.permissions.contains(declaration.permission)) {
      granted.insert(name);
      permissions_used.emplace(declaration.permission);
    }
  }
  for (const std::string& name : page) {
    EXPECT_TRUE(granted.contains(name))
        << "the page calls " << name << ", which the host does not serve to it";
  }
  for (const std::string& name : granted) {
    EXPECT_TRUE(page.contains(name))
        << "the host grants " << name << ", which the page never calls";
  }
  for (const std::string& permission : config.application.permissions) {
    EXPECT_TRUE(permissions_used.contains(permission))
        << "the permission " << permission << " is granted but no command needs it";
  }
}

}  // namespace
}  // namespace kestul
