#pragma once

#include "shell/events/event_declaration.h"

namespace shell {

// Tells the page when the window gains or loses the keyboard focus.
inline constexpr EventDeclaration kWindowFocusEvent{"window-focus",
                                                    EventDeclaration::Direction::to_page,
                                                    "{ focused: boolean }", "WindowFocusPayload"};

}  // namespace shell
