#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/result.h"

namespace shell {

struct TrayMenuItem {
  std::string id;
  std::string label;
};

// An icon in the desktop's tray: a fixed picture, a tooltip that may change, and a menu of
// plain items. A click on the icon opens the menu.
struct TrayIconDefinition {
  std::string id;
  std::string title;                      // names the application to the desktop's tray
  std::span<const std::uint8_t> picture;  // PNG; read while the icon is added
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  std::function<void(std::string_view item_id)> on_menu_item;  // called on the main thread
};

class TrayIcon {
 public:
  TrayIcon() = default;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  virtual ~TrayIcon() = default;

  [[nodiscard]] virtual const std::string& id() const = 0;
  virtual void set_tooltip(std::string tooltip) = 0;
};

// The desktop's tray, holding the application's icon for as long as the Tray lasts. Main
// thread only.
class Tray {
 public:
  // `application_id` keeps the icon's files apart from other programs'.
  explicit Tray(std::string application_id);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  // Fails when the icon cannot be offered to the desktop; a desktop that shows no tray yet
  // is no failure, the icon appears when one starts.
  Status add(const TrayIconDefinition& definition);
  [[nodiscard]] TrayIcon* find(std::string_view id) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
