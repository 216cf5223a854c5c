/*
 * Picks the window to capture and a name for its program from facts gathered beforehand; nothing
 * here talks to the X server. A front-to-back list is filtered through capturable(), which leaves
 * the type check to is_ordinary(), and the first window that passes wins. No state is kept between
 * calls.
 */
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
    // The first known type decides: DOCK followed by NORMAL is refused at DOCK, while an empty or
    // foreign name is skipped and the next one tried.
    if (std::find(kSpecifiedTypes.begin(), kSpecifiedTypes.end(), name) != kSpecifiedTypes.end()) {
      return name == "NORMAL" || name == "DIALOG";
    }
  }
  return true;
}

bool capturable(const WindowFacts& window, const WindowIds& own) {
  return window.viewable && !window.hidden && std::ranges::find(own, window.window) == own.end() &&
         is_ordinary(window.types);
}

std::optional<WindowFacts> frontmost_capturable(const std::vector<WindowFacts>& front_to_back,
                                                const WindowIds& own) {
  const auto found = std::ranges::find_if(
      front_to_back, [&own](const WindowFacts& w) { return capturable(w, own); });
  return found == front_to_back.end() ? std::nullopt : std::optional(*found);
}

std::optional<std::string> program_name(const WindowNames& names) {
  if (names.process && !names.process->empty()) {
    return names.process;
  }
  // For "xterm\0XTerm\0" the first NUL is at 5, so the class starts at 6. Should the closing NUL
  // be missing, find() gives npos and substr() takes all that is left.
  const std::size_t instance_end = names.wm_class.find('\0');
  if (instance_end != std::string::npos) {
    const std::string_view rest = std::string_view(names.wm_class).substr(instance_end + 1);
    const std::string_view window_class = rest.substr(0, rest.find('\0'));
    if (!window_class.empty()) {
      return std::string(window_class);
    }
  }
  if (names.title && !names.title->empty()) {
    return names.title;
  }
  return std::nullopt;
}

}  // namespace shell
