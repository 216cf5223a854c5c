/*
 * Turns one drag step into the JSON object the page receives: a type word and, for two of the
 * kinds, the paths.
 */
#include "shell/dragdrop/drag_event.h"

#include "shell/glib/utf8.h"

namespace shell {
namespace {

const char* type_name(FileDrag::Kind kind) {
  switch (kind) {
    case FileDrag::Kind::enter:
      return "enter";
    case FileDrag::Kind::over:
      return "over";
    case FileDrag::Kind::drop:
      return "drop";
    case FileDrag::Kind::leave:
      return "leave";
  }
  // Reached only by a value that is none of the enumerators.
  return "over";
}

}  // namespace

nlohmann::json drag_event_payload(const FileDrag& drag) {
  nlohmann::json payload = {{"type", type_name(drag.kind)}};
  if (drag.kind == FileDrag::Kind::enter || drag.kind == FileDrag::Kind::drop) {
    // Made an array explicitly, so that a drop whose paths are all left out still carries [] and
    // not null.
    nlohmann::json paths = nlohmann::json::array();
    for (const std::string& path : drag.paths) {
      if (is_utf8(path)) {
        paths.push_back(path);
      }
    }
    payload["paths"] = std::move(paths);
  }
  return payload;
}

}  // namespace shell
