#include "shell/window/window_commands.h"

#include <cmath>
#include <limits>
#include <utility>

namespace shell {
namespace {

Json size_json(const std::optional<PhysicalSize>& size) {
  return size ? Json{{"width", size->width}, {"height", size->height}} : Json();
}

Json position_json(const std::optional<PhysicalPosition>& position) {
  return position ? Json{{"x", position->x}, {"y", position->y}} : Json();
}

std::int32_t to_coordinate(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  return static_cast<std::int32_t>(
      std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::uint32_t to_extent(double value) {
  if (!(value > 0)) {
    return 0;
  }
  return static_cast<std::uint32_t>(
      std::min(value, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

}  // namespace

void register_window_commands(CommandTable& table, const std::function<Window*()>& window) {
  auto read = [window](std::string name, std::function<Json(Window&)> query) {
    return sync_command(std::move(name), "window:read",
                        [window, query = std::move(query)](const Args&) -> Answer {
                          Window* target = window();
                          return target == nullptr ? Json() : query(*target);
                        });
  };
  auto change = [window](std::string name, std::string permission,
                         std::function<void(Window&, const Args&)> apply) {
    return sync_command(std::move(name), std::move(permission),
                        [window, apply = std::move(apply)](const Args& args) -> Answer {
                          if (Window* target = window()) {
                            apply(*target, args);
                          }
                          return Json();
                        });
  };

  table.add(read("window|is_visible", [](Window& w) { return Json(w.is_visible()); }));
  table.add(read("window|is_focused", [](Window& w) { return Json(w.is_focused()); }));
  table.add(read("window|inner_size", [](Window& w) { return size_json(w.inner_size()); }));
  table.add(read("window|outer_size", [](Window& w) { return size_json(w.outer_size()); }));
  table.add(
      read("window|outer_position", [](Window& w) { return position_json(w.outer_position()); }));
  table.add(read("window|scale_factor", [](Window& w) {
    std::optional<double> scale = w.scale_factor();
    return scale ? Json(*scale) : Json();
  }));
  table.add(read("window|current_monitor", [](Window& w) {
    std::optional<MonitorInfo> monitor = w.current_monitor();
    if (!monitor) {
      return Json();
    }
    return Json{{"name", monitor->name},
                {"position", position_json(monitor->position)},
                {"size", size_json(monitor->size)},
                {"scaleFactor", monitor->scale_factor}};
  }));

  table.add(change("window|hide", "window:hide", [](Window& w, const Args&) { w.hide(); }));
  table.add(change("window|show", "window:write", [](Window& w, const Args&) { w.show(); }));
  table.add(change("window|set_focus", "window:write", [](Window& w, const Args&) { w.focus(); }));
  table.add(change("window|set_position", "window:write", [](Window& w, const Args& args) {
    w.set_position(
        PhysicalPosition{to_coordinate(args.number("x")), to_coordinate(args.number("y"))});
  }));
  table.add(change("window|set_size", "window:write", [](Window& w, const Args& args) {
    w.set_size(PhysicalSize{to_extent(args.number("width")), to_extent(args.number("height"))});
  }));
}

}  // namespace shell
