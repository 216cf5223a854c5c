// Writes the page's command client from the host's own declarations: one function per command
// that the page is granted, typed by the command's argument keys. The page can then name no
// command and no argument that the host does not serve it without failing its type check.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kestul/commands.h"
#include "kestul/config.h"

namespace {

// "store|get" → "storeGet", "local_llm_availability" → "localLlmAvailability".
std::string function_name(std::string_view command) {
  std::string name;
  bool upper = false;
  for (const char c : command) {
    if (c == '|' || c == '_' || c == '-') {
      upper = !name.empty();
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

std::string arguments_type(const shell::CommandDeclaration& declaration) {
  std::string members;
  for (const std::string_view key : declaration.arguments) {
    if (!key.empty()) {
      members += (members.empty() ? "" : "; ") + std::string(key) + ": unknown";
    }
  }
  return members.empty() ? "Record<string, never>" : "{ " + members + " }";
}

std::string client(const kestul::Configuration& config) {
  std::vector<shell::CommandDeclaration> granted;
  for (const shell::CommandDeclaration& declaration : kestul::command_declarations()) {
    if (config.application.permissions.contains(declaration.permission)) {
      granted.push_back(declaration);
    }
  }
  std::ranges::sort(granted, {}, &shell::CommandDeclaration::name);
  std::ostringstream text;
  text << "// Written by the build (kestul-page-commands) from the host's command declarations:\n"
          "// the commands the page is granted, each with the argument keys its handler reads.\n"
          "import { hostCommand } from \"./bridge\";\n";
  for (const shell::CommandDeclaration& declaration : granted) {
    text << "\n/** `" << declaration.name << "`, granted by " << declaration.permission
         << ". */\nexport const " << function_name(declaration.name) << " = hostCommand<"
         << arguments_type(declaration) << ">(\"" << declaration.name << "\");\n";
  }
  text << "\n/** The names of every command above. */\nexport const commandNames = [\n";
  for (const shell::CommandDeclaration& declaration : granted) {
    text << "  \"" << declaration.name << "\",\n";
  }
  text << "] as const;\n";
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kestul-page-commands <file.ts>\n", stderr);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << client(kestul::make_configuration());
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
