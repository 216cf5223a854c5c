/*
 * Splits the list with GLib, turns each entry into a file name and keeps those whose host part is
 * this machine.
 */
#include "shell/dragdrop/uri_list.h"

#include <glib.h>

#include "shell/glib/holders.h"

namespace shell {
namespace {

bool names_this_machine(const char* host) {
  if (host == nullptr) {
    return true;  // file:///path
  }
  const std::string_view name(host);
  return name.empty() || name == "localhost" || name == g_get_host_name();
}

}  // namespace

std::vector<std::string> local_paths(std::string_view uri_list) {
  const std::string text(uri_list);  // GLib reads up to a NUL
  const UniqueStrv uris(g_uri_list_extract_uris(text.c_str()));
  std::vector<std::string> paths;
  for (char** uri = uris.get(); uri != nullptr && *uri != nullptr; ++uri) {
    UniqueChars host;
    const UniqueChars path(g_filename_from_uri(*uri, out(host), nullptr));
    if (path && names_this_machine(host.get())) {
      paths.emplace_back(path.get());
    }
  }
  return paths;
}

}  // namespace shell
