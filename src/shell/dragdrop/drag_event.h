#pragma once

#include <nlohmann/json.hpp>

#include "shell/dragdrop/file_drag.h"
#include "shell/events/event_declaration.h"

namespace shell {

// The event that tells the page about files dragged over the window, with the dragged paths,
// absolute and in the dragged order, for enter and drop only.
inline constexpr EventDeclaration kDragDropEvent{
    "drag-drop", EventDeclaration::Direction::to_page,
    R"({ type: "enter" | "over" | "drop" | "leave"; paths?: string[] })", "DragDropEvent"};

// The event's payload. A path that is not UTF-8 is left out: JSON carries text, and a path with
// its bad bytes replaced would name another file.
nlohmann::json drag_event_payload(const FileDrag& drag);

}  // namespace shell
