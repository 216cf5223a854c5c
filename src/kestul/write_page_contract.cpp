// Writes the page's side of its contract with the host from the host's own declarations: the
// command client, one function per command the page is granted, typed by its arguments and its
// answer; and the events, one listener per event the host sends and one sender per event it
// hears, typed by their payloads. A command, argument, event or field renamed on one side then
// fails the page's type check.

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

using shell::EventDeclaration;

// "store|get" → "storeGet", "local_llm_availability" → "localLlmAvailability", "drag-drop"
// with the prefix "on" → "onDragDrop".
std::string function_name(std::string_view name, std::string_view prefix = "") {
  std::string function(prefix);
  // With a prefix the name's first letter is raised too: "drag-drop" gives "onDragDrop" after
  // "on", but "dragDrop" without it.
  bool upper = !function.empty();
  for (const char c : name) {
    if (c == '|' || c == '_' || c == '-') {
      // A separator before the first letter is dropped without raising that letter, so "_get"
      // gives "get".
      upper = !function.empty();
      continue;
    }
    // A plain char may be negative, for which toupper is undefined, hence the cast to unsigned
    // char.
    function += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return function;
}

// Builds the object type of a command's arguments: the single entry "height: number" gives "{
// height: number }", and further members follow after "; ". A command without arguments gets a
// record type that admits no properties, as a bare {} in TypeScript would accept nearly any value.
std::string arguments_type(const shell::CommandDeclaration& declaration) {
  std::string members;
  for (const std::string_view declared : declaration.arguments) {
    // Empty entries are skipped, so they leave no stray separator behind.
    if (!declared.empty()) {
      members += (members.empty() ? "" : "; ") + std::string(shell::argument_key(declared)) + ": " +
                 std::string(shell::argument_type(declared));
    }
  }
  return members.empty() ? "Record<string, never>" : "{ " + members + " }";
}

// Keeps the commands whose permission the configuration grants, then goes through them twice: once
// for the typed functions and once for the list of names, so both cover the same commands.
std::string command_client(const kestul::Configuration& config) {
  std::vector<shell::CommandDeclaration> granted;
  for (const shell::CommandDeclaration& declaration : kestul::command_declarations()) {
    if (config.application.permissions.contains(declaration.permission)) {
      granted.push_back(declaration);
    }
  }
  // Sorted by name so that the written text does not depend on the order of the declarations.
  std::ranges::sort(granted, {}, &shell::CommandDeclaration::name);
  std::ostringstream text;
  text << "// Written by the build (kestul-page-contract) from the host's command declarations:\n"
          "// the commands the page is granted, with the arguments each reads and what it "
          "answers.\n"
          "import { hostCommand } from \"./bridge\";\n";
  for (const shell::CommandDeclaration& declaration : granted) {
    // The function gets the camel-case name while the call keeps the declared one: "resize_window"
    // is exported as resizeWindow but still sent as "resize_window".
    text << "\n/** `" << declaration.name << "`, granted by " << declaration.permission
         << ". */\nexport const " << function_name(declaration.name) << " = hostCommand<"
         << arguments_type(declaration) << ", " << declaration.answer << ">(\"" << declaration.name
         << "\");\n";
  }
  text << "\n/** The names of every command above. */\nexport const commandNames = [\n";
  for (const shell::CommandDeclaration& declaration : granted) {
    text << "  \"" << declaration.name << "\",\n";
  }
  // The const assertion keeps each name as a literal type, so the page can derive a union of the
  // names instead of plain strings.
  text << "] as const;\n";
  return text.str();
}

// A named payload is referred to by its name, such as ScreenshotPayload; an unnamed one has its
// type written out in place.
std::string payload_type(const EventDeclaration& declaration) {
  return std::string(declaration.payload_name.empty() ? declaration.payload
                                                      : declaration.payload_name);
}

std::string event_client() {
  std::ostringstream text;
  text << "// Written by the build (kestul-page-contract) from the host's event declarations:\n"
          "// a listener for each event the host sends, a sender for each it hears.\n"
          "import { emit, listen, type EventHandler, type Unlisten } from \"./eventChannel\";\n";
  for (const EventDeclaration& declaration : kestul::event_declarations()) {
    const std::string name(declaration.name);
    // The type is exported once for each event that names its payload, so two events must not
    // share a payload name: TypeScript rejects a duplicate alias.
    if (!declaration.payload_name.empty()) {
      text << "\n/** The payload of \"" << name << "\". */\nexport type "
           << declaration.payload_name << " = " << declaration.payload << ";\n";
    }
    const std::string payload = payload_type(declaration);
    // The direction is seen from the host: "screenshot-captured" goes to the page, so it becomes
    // the listener onScreenshotCaptured.
    if (declaration.direction == EventDeclaration::Direction::to_page) {
      text << "\n/** Adds a handler for \"" << name << "\", which the host sends. */\nexport const "
           << function_name(name, "on") << " = (handler: EventHandler<" << payload
           << ">): Promise<Unlisten> =>\n  listen<" << payload << ">(\"" << name
           << "\", handler);\n";
    } else if (declaration.payload == "null") {
      // An event without data gets a sender that takes no argument and passes null itself.
      text << "\n/** Sends \"" << name << "\" to the host. */\nexport const " << function_name(name)
           << " = (): Promise<void> => emit(\"" << name << "\", null);\n";
    } else {
      text << "\n/** Sends \"" << name << "\" to the host. */\nexport const " << function_name(name)
           << " = (payload: " << payload << "): Promise<void> =>\n  emit(\"" << name
           << "\", payload);\n";
    }
  }
  return text.str();
}

bool write(const char* path, const std::string& text) {
  // A failed open leaves the stream in its failed state, where output does nothing, so the one
  // test after closing covers opening, writing and closing. Binary mode keeps line ends as written
  // on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes what is still buffered, so an error that appears only then, such as a full
  // disk, is caught by the test below.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kestul-page-contract <commands.ts> <events.ts>\n", stderr);
    return 2;
  }
  // The events are not written when the commands fail. The exit status is 1 for a file that cannot
  // be written and 2 for wrong usage.
  const bool written = write(argv[1], command_client(kestul::make_configuration())) &&
                       write(argv[2], event_client());
  return written ? 0 : 1;
}
