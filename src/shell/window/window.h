#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/window/window_types.h"

namespace shell {

class WebView;

// One native window holding a web view. Reads answer nothing when the platform cannot tell;
// changes are best effort. Main thread only.
class Window {
 public:
  virtual ~Window() = default;

  [[nodiscard]] virtual const std::string& label() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Raises the window and takes the keyboard focus from whichever program has it.
  virtual void focus() = 0;
  // On screen: shown, and not taken off it by the window manager (another desktop, minimised).
  [[nodiscard]] virtual bool is_visible() const = 0;
  [[nodiscard]] virtual std::optional<PhysicalSize> outer_size() const = 0;
  [[nodiscard]] virtual std::optional<PhysicalPosition> outer_position() const = 0;
  [[nodiscard]] virtual std::optional<double> scale_factor() const = 0;
  [[nodiscard]] virtual std::optional<MonitorInfo> current_monitor() const = 0;
  virtual void set_size(PhysicalSize size) = 0;
  virtual void set_position(PhysicalPosition position) = 0;
  virtual void set_position(LogicalPosition position) = 0;
  virtual void close() = 0;

  // Called when the window manager asks to close the window (its close button, Alt+F4); the
  // window stays as it is, for the handler to decide.
  virtual void on_close_request(std::function<void()> handler) = 0;

  // Called with true when the window gains the keyboard focus and false when it loses it to
  // another window; focus moves caused by keyboard grabs are not reported.
  virtual void on_focus_change(std::function<void(bool focused)> handler) = 0;

  virtual WebView& web_view() = 0;
};

}  // namespace shell
