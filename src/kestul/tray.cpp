/*
 * Puts the program's icon into the tray and turns its menu choices into toggling the window or
 * quitting. The icon starts with the bare product name as its tooltip; the text for a given status
 * comes from a separate function that touches no tray itself.
 */
#include "kestul/tray.h"

#include <array>

#include "kestul/spotlight.h"

namespace kestul {
namespace {

constexpr std::array<std::uint8_t, 91> kPicture = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x16, 0x08, 0x06, 0x00, 0x00, 0x00, 0xc4, 0xb4, 0x6c,
    0x3b, 0x00, 0x00, 0x00, 0x22, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xd8, 0xb2, 0x65, 0xcb,
    0x7f, 0x5a, 0x60, 0x86, 0x51, 0x83, 0x47, 0x0d, 0x1e, 0x35, 0x78, 0xd4, 0xe0, 0x51, 0x83, 0x47,
    0x0d, 0x1e, 0x35, 0x98, 0x32, 0x0c, 0x00, 0x7e, 0xa4, 0xdf, 0x58, 0x4e, 0x16, 0x87, 0x48, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

constexpr const char* kProductName = "kestul";

}  // namespace

// The span views a constant with static storage, so it stays valid as long as the program runs.
std::span<const std::uint8_t> tray_picture() { return kPicture; }

// The match is exact, so "Done" gives the bare product name just as an unknown status does.
std::string tray_tooltip(std::string_view status) {
  if (status == "thinking") {
    return "kestul — thinking";
  }
  if (status == "tool_use") {
    return "kestul — working";
  }
  if (status == "done") {
    return "kestul — done";
  }
  return kProductName;
}

// The menu handler keeps `app` by reference, so the application must outlive the icon.
shell::Status setup_tray(shell::Application& app, shell::Tray& tray) {
  return tray.add(shell::TrayIconDefinition{
      .id = kTrayIcon,
      .title = kProductName,
      .picture = tray_picture(),
      .tooltip = kProductName,
      .menu = {{"show", "show"}, {"hide", "hide"}, {"quit", "quit"}},
      .on_menu_item =
          [&app](std::string_view item) {
            // Both toggle: "show" hides a visible window and "hide" shows a hidden one.
            if (item == "show" || item == "hide") {
              toggle_spotlight(app);
            } else if (item == "quit") {
              app.quit();  // saves what changed first, like every way out
            }
          },
  });
}

}  // namespace kestul
