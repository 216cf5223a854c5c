/*
 * Places, shows, hides and resizes the spotlight window. The overloads that take the application
 * look up the main window and do nothing when there is none; the work is in those that take a
 * window. What the window reports about its monitor, size or scale may be absent, so placement
 * gives up without a monitor and resizing goes on with fallbacks.
 */
#include "kestul/spotlight.h"

#include <cmath>
#include <limits>

namespace kestul {

void apply_spotlight_placement(shell::Window& window) {
  std::optional<shell::MonitorInfo> monitor = window.current_monitor();
  if (!monitor) {
    return;
  }
  // Monitor and window sizes are physical pixels but the position is set in logical points, hence
  // the divisions. At scale 2, a 3840 × 2160 monitor at 0, 0 and a window 1600 wide give x = (1920
  // - 800) * 0.5 = 560 and y = 1080 / 5 = 216.
  const double s = monitor->scale_factor;
  const double x0 = monitor->position.x;
  const double y0 = monitor->position.y;
  const double width = monitor->size.width;
  const double height = monitor->size.height;
  std::optional<shell::PhysicalSize> outer = window.outer_size();
  const double w = outer ? outer->width : 0.0;
  window.set_position(
      shell::LogicalPosition{x0 / s + (width / s - w / s) * 0.5, y0 / s + height / s / 5});
}

void show_and_position(shell::Window& window) {
  window.show();
  window.focus();
  apply_spotlight_placement(window);
}

void show_spotlight(shell::Application& app) {
  if (shell::Window* window = app.window(kMainWindow)) {
    show_and_position(*window);
  }
}

void toggle_spotlight(shell::Application& app) {
  if (shell::Window* window = app.window(kMainWindow)) {
    toggle_spotlight(*window);
  }
}

void toggle_spotlight(shell::Window& window) {
  if (window.is_visible()) {
    window.hide();
  } else {
    show_and_position(window);
  }
}

std::uint32_t physical_height(double height, double scale) {
  const double pixels = std::trunc(height * scale);
  if (std::isnan(pixels) || pixels <= 0) {
    return 0;
  }
  // Converting a double outside the integer's range is undefined, so the bound is tested before
  // the cast.
  constexpr auto kLargest = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  return pixels >= kLargest ? std::numeric_limits<std::uint32_t>::max()
                            : static_cast<std::uint32_t>(pixels);
}

void resize_window(shell::Application& app, double height) {
  if (shell::Window* window = app.window(kMainWindow)) {
    resize_window(*window, height);
  }
}

void resize_window(shell::Window& window, double height) {
  std::optional<shell::PhysicalSize> outer = window.outer_size();
  const std::uint32_t width = outer ? outer->width : 0;
  const double scale = window.scale_factor().value_or(1.0);
  // Read before the size changes, because this is the corner put back afterwards.
  const shell::PhysicalPosition corner =
      window.outer_position().value_or(shell::PhysicalPosition{});
  window.set_size(shell::PhysicalSize{width, physical_height(height, scale)});
  // Keep the top-left corner: the window grows and shrinks at its bottom edge.
  window.set_position(corner);
}

void SpotlightPin::hide_on_focus_loss(shell::Window& window) const {
  // The handler reads the pin at each focus change, so a later set() counts without registering
  // again.
  window.on_focus_change([this, &window](bool focused) {
    if (!focused && !pinned_) {
      window.hide();
    }
  });
}

}  // namespace kestul
