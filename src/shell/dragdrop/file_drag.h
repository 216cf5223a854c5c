#pragma once

#include <functional>
#include <string>
#include <vector>

namespace shell {

// One step of another program dragging files over a window. `paths` are absolute local file
// paths, in the order the dragging program listed them; they are filled for enter and drop.
struct FileDrag {
  enum class Kind { enter, over, drop, leave };
  Kind kind = Kind::over;
  std::vector<std::string> paths;
};

using FileDragHandler = std::function<void(const FileDrag& drag)>;

}  // namespace shell
