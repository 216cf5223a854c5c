#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The local files named by a text/uri-list (RFC 2483: one URI a line, "#" lines are
// comments), as absolute paths in list order. Anything that is not a file: URI on this
// machine is left out: a web address, or a file on another host, names no file here.
std::vector<std::string> local_paths(std::string_view uri_list);

}  // namespace shell
