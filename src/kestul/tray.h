#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/app/application.h"
#include "shell/core/result.h"
#include "shell/tray/tray.h"

// kestul's tray icon: a grey square whose menu shows or hides the window and quits, and
// whose tooltip tells what the agent is doing.
namespace kestul {

inline constexpr const char* kTrayIcon = "main";

// The icon's picture: a PNG of 22 × 22 opaque grey pixels (180, 180, 180).
std::span<const std::uint8_t> tray_picture();

// The tooltip for a status the page reports: the three of a working or finished agent are
// named, anything else shows the product name alone.
std::string tray_tooltip(std::string_view status);

// Puts the icon into the tray; its "show" and "hide" toggle the window, "quit" ends the
// program the way every other way out does.
shell::Status setup_tray(shell::Application& app, shell::Tray& tray);

}  // namespace kestul
