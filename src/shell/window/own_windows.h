#pragma once

#include "shell/capture/window_selection.h"

namespace shell {

// The X ids of this program's top-level windows, realised ones only; none on another display
// backend. Main thread only.
WindowIds own_x_windows();

}  // namespace shell
