#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "shell/capture/window_selection.h"
#include "shell/core/result.h"

namespace shell {

// A window of another program, on screen.
struct CaptureTarget {
  std::uint32_t window = 0;
  std::optional<std::string> owner_name;  // its program's name (see program_name), when known
};

// The desktop's windows and pictures of them, through a display connection of its own: usable
// from any one thread at a time.
class WindowCapture {
 public:
  WindowCapture() = default;
  WindowCapture(const WindowCapture&) = delete;
  WindowCapture& operator=(const WindowCapture&) = delete;
  virtual ~WindowCapture() = default;

  // The frontmost ordinary application window on screen other than the program's `own`;
  // nothing when there is none, or no list of windows.
  virtual std::optional<CaptureTarget> frontmost_window(const WindowIds& own) = 0;

  // The window's own pixels, also where other windows cover it, as a PNG file. A failure says
  // what failed.
  virtual Status save_png(std::uint32_t window, const std::filesystem::path& file) = 0;
};

// Connects to the display named in DISPLAY, the one GDK opened too.
Result<std::unique_ptr<WindowCapture>> open_window_capture();

}  // namespace shell
