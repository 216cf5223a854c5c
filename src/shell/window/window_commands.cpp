/*
 * Lets the page hide, show, focus, move and resize the window through named commands. Registration
 * declares the commands with their permissions, then attaches a handler to each; numeric arguments
 * are brought into integer range before they reach the window.
 */
#include "shell/window/window_commands.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace shell {
namespace {

// NaN is caught first because std::clamp would pass it through and casting it to an integer is
// undefined. The cast drops fractions, so -3.7 becomes -3.
std::int32_t to_coordinate(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  return static_cast<std::int32_t>(
      std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::uint32_t to_extent(double value) {
  // Negated so that NaN, which fails every comparison, yields 0 along with zero and negative
  // values.
  if (!(value > 0)) {
    return 0;
  }
  return static_cast<std::uint32_t>(
      std::min(value, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

// Hiding, and the other changes, each behind its own permission.
constexpr std::array kCommands = {
    CommandDeclaration{"window|hide", "window:hide"},
    CommandDeclaration{"window|show", "window:write"},
    CommandDeclaration{"window|set_focus", "window:write"},
    CommandDeclaration{
        "window|set_position", "window:write", Execution::main_thread, {"x: number", "y: number"}},
    CommandDeclaration{"window|set_size",
                       "window:write",
                       Execution::main_thread,
                       {"width: number", "height: number"}},
};

}  // namespace

std::span<const CommandDeclaration> window_command_declarations() { return kCommands; }

void register_window_commands(CommandTable& table, const std::function<Window*()>& window) {
  table.declare(kCommands);
  // Without a window, changes do nothing.
  auto change = [&table, window](const char* name,
                                 std::function<void(Window&, const Args&)> apply) {
    // The handler owns copies of both callables, as it outlives this function, and looks the
    // window up on every call instead of keeping a pointer that could dangle.
    table.handle(name, [window, apply = std::move(apply)](const Args& args) -> Answer {
      if (Window* target = window()) {
        apply(*target, args);
      }
      // The answer is the same with or without a window, so the page cannot tell from it whether
      // the change was applied.
      return Json();
    });
  };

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
