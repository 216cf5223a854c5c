#pragma once

#include <cstdint>

#include "shell/app/application.h"
#include "shell/window/window.h"

// The spotlight window: where it sits, how it shows, hides and toggles, how tall it is, and
// whether it stays up when another program takes the focus.
namespace kestul {

inline constexpr const char* kMainWindow = "main";

// Centred on the window's own monitor, its top edge one fifth down that monitor.
void apply_spotlight_placement(shell::Window& window);
void show_and_position(shell::Window& window);
void show_spotlight(shell::Application& app);
void toggle_spotlight(shell::Window& window);
// Toggles the main window, if there is one yet.
void toggle_spotlight(shell::Application& app);

// A height in logical points as whole physical pixels: truncated towards zero, negative and
// not-a-number give 0, values past the largest 32-bit height give that height.
std::uint32_t physical_height(double height, double scale);
void resize_window(shell::Window& window, double height);
// Resizes the main window, if there is one yet.
void resize_window(shell::Application& app, double height);

// Whether the spotlight stays up when another program takes the focus; each spotlight window
// has its own. Read and set on the main thread only.
class SpotlightPin {
 public:
  void set(bool pinned) { pinned_ = pinned; }
  [[nodiscard]] bool pinned() const { return pinned_; }
  // Hides `window` when it loses the focus, unless pinned; the pin outlives the window.
  void hide_on_focus_loss(shell::Window& window) const;

 private:
  bool pinned_ = false;
};

}  // namespace kestul
