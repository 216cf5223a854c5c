#pragma once

#include <cstdint>
#include <string>

namespace shell {

// Sizes and positions in physical pixels; logical points are physical pixels divided by the
// monitor's scale factor.
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct MonitorInfo {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

// How a window is built; a table in the application's configuration.
struct WindowDefinition {
  std::string label;
  std::string title;
  int width = 0;   // logical points
  int height = 0;  // logical points
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool focused = true;
  bool drag_drop = true;
  std::string background;  // CSS colour shown before and behind the page
};

}  // namespace shell
