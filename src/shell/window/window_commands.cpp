#include "shell/window/window_commands.h"

#include <array>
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

// Read-only queries, and the changes, each behind its own permission.
constexpr std::array kCommands = {
    CommandDeclaration{"window|is_visible", "window:read"},
    CommandDeclaration{"window|is_focused", "window:read"},
    CommandDeclaration{"window|inner_size", "window:read"},
    CommandDeclaration{"window|outer_size", "window:read"},
    CommandDeclaration{"window|outer_position", "window:read"},
    CommandDeclaration{"window|scale_factor", "window:read"},
    CommandDeclaration{"window|current_monitor", "window:read"},
    CommandDeclaration{"window|hide", "window:hide"},
    CommandDeclaration{"window|show", "window:write"},
    CommandDeclaration{"window|set_focus", "window:write"},
    CommandDeclaration{"window|set_position", "window:write", Execution::main_thread, {"x", "y"}},
    CommandDeclaration{
        "window|set_size", "window:write", Execution::main_thread, {"width", "height"}},
};

Json monitor_json(const std::optional<MonitorInfo>& monitor) {
  if (!monitor) {
    return {};
  }
  return Json{{"name", monitor->name},
              {"position", position_json(monitor->position)},
              {"size", size_json(monitor->size)},
              {"scaleFactor", monitor->scale_factor}};
}

}  // namespace

void register_window_commands(CommandTable& table, const std::function<Window*()>& window) {
  table.declare(kCommands);
  // Without a window, queries answer null and changes do nothing.
  auto read = [&table, window](const char* name, std::function<Json(Window&)> query) {
    table.handle(name, [window, query = std::move(query)](const Args&) -> Answer {
      Window* target = window();
      return target == nullptr ? Json() : query(*target);
    });
  };
  auto change = [&table, window](const char* name,
                                 std::function<void(Window&, const Args&)> apply) {
    table.handle(name, [window, apply = std::move(apply)](const Args& args) -> Answer {
      if (Window* target = window()) {
        apply(*target, args);
      }
      return Json();
    });
  };

  read("window|is_visible", [](Window& w) { return Json(w.is_visible()); });
  read("window|is_focused", [](Window& w) { return Json(w.is_focused()); });
  read("window|inner_size", [](Window& w) { return size_json(w.inner_size()); });
  read("window|outer_size", [](Window& w) { return size_json(w.outer_size()); });
  read("window|outer_position", [](Window& w) { return position_json(w.outer_position()); });
  read("window|scale_factor", [](Window& w) {
    std::optional<double> scale = w.scale_factor();
    return scale ? Json(*scale) : Json();
  });
  read("window|current_monitor", [](Window& w) { return monitor_json(w.current_monitor()); });

  change("window|hide", [](Window& w, const Args&) { w.hide(); });
  change("window|show", [](Window& w, const Args&) { w.show(); });
  change("window|set_focus", [](Window& w, const Args&) { w.focus(); });
  change("window|set_position", [](Window& w, const Args& args) {
    w.set_position(
        PhysicalPosition{to_coordinate(args.number("x")), to_coordinate(args.number("y"))});
  });
  change("window|set_size", [](Window& w, const Args& args) {
    w.set_size(PhysicalSize{to_extent(args.number("width")), to_extent(args.number("height"))});
  });
}

}  // namespace shell
