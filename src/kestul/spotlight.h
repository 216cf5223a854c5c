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
void toggle_spotlight(shell::Window* window);
void toggle_spotlight(shell::Application& app);

// A height in logical points as whole physical pixels: truncated towards zero, negative and
// not-a-number give 0, values past the largest 32-bit height give that height.
std::uint32_t physical_height(double height, double scale);
void resize_window(shell::Window* window, double height);
void resize_window(shell::Application& app, double height);

void set_pinned(bool pinned);
bool pinned();

// Hides the window when it loses the focus, unless it is pinned.
void install_focus_handler(shell::Window& window);

}  // namespace kestul
