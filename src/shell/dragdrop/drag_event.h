#pragma once

#include <nlohmann/json.hpp>

#include "shell/dragdrop/file_drag.h"

namespace shell {

// The event that tells the page about files dragged over the window.
inline constexpr const char* kDragDropEvent = "drag-drop";

// {"type": "enter" | "over" | "drop" | "leave", "paths": [...]}, with paths for enter and
// drop only. A path that is not UTF-8 is left out: JSON carries text, and a path with its
// bad bytes replaced would name another file.
nlohmann::json drag_event_payload(const FileDrag& drag);

}  // namespace shell
