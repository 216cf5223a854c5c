#include "shell/capture/window_selection.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace shell {
namespace {

constexpr std::string_view kTypePrefix = "_NET_WM_WINDOW_TYPE_";
constexpr std::array<std::string_view, 14> kSpecifiedTypes = {
    "DESKTOP", "DOCK",    "TOOLBAR", "MENU",         "UTILITY", "SPLASH",     "DIALOG",
    "NORMAL",  "TOOLTIP", "COMBO",   "NOTIFICATION", "DND",     "POPUP_MENU", "DROPDOWN_MENU"};

}  // namespace

bool is_ordinary(const std::optional<std::vector<std::string>>& types) {
  if (!types) {
    return true;
  }
  for (const std::string& type : *types) {
    if (!type.starts_with(kTypePrefix)) {
      continue;
    }
    const std::string_view name = std::string_view(type).substr(kTypePrefix.size());
    if (std::find(kSpecifiedTypes.begin(), kSpecifiedTypes.end(), name) != kSpecifiedTypes.end()) {
      return name == "NORMAL" || name == "DIALOG";
    }
  }
  return true;
}

bool capturable(const WindowFacts& window, std::int64_t own_pid) {
  return window.viewable && !window.hidden && window.pid && *window.pid > 0 &&
         *window.pid != own_pid && is_ordinary(window.types);
}

std::optional<WindowFacts> frontmost_capturable(const std::vector<WindowFacts>& front_to_back,
                                                std::int64_t own_pid) {
  const auto found =
      std::find_if(front_to_back.begin(), front_to_back.end(),
                   [own_pid](const WindowFacts& w) { return capturable(w, own_pid); });
  return found == front_to_back.end() ? std::nullopt : std::optional(*found);
}

}  // namespace shell
