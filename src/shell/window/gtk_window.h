/*
 * Puts a GTK toplevel and its web view behind the Window interface, converting between the
 * callers' physical pixels and GTK's logical ones by an integer scale factor. Signal handlers hold
 * the address of the private state, which therefore stays in one place for the object's lifetime.
 */
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "shell/webview/webkit_web_view.h"
#include "shell/window/window.h"

namespace shell {

// A GtkWindow holding the WebKit view, built from its definition.
class GtkWindowHost final : public Window {
 public:
  GtkWindowHost(GtkApplication* application, const WindowDefinition& definition,
                std::unique_ptr<WebKitWebViewHost> view);
  GtkWindowHost(const GtkWindowHost&) = delete;
  GtkWindowHost& operator=(const GtkWindowHost&) = delete;
  ~GtkWindowHost() override;

  [[nodiscard]] const std::string& label() const override;
  void show() override;
  void hide() override;
  void focus() override;
  [[nodiscard]] bool is_visible() const override;
  [[nodiscard]] std::optional<PhysicalSize> outer_size() const override;
  [[nodiscard]] std::optional<PhysicalPosition> outer_position() const override;
  [[nodiscard]] std::optional<double> scale_factor() const override;
  [[nodiscard]] std::optional<MonitorInfo> current_monitor() const override;
  // Divides by the scale and drops the remainder: 801 pixels at scale 2 become 400 logical, or 800
  // physical.
  void set_size(PhysicalSize size) override;
  void set_position(PhysicalPosition position) override;
  void set_position(LogicalPosition position) override;
  void close() override;
  // Keeps a single handler, so a later call replaces the earlier one, whereas on_focus_change adds
  // to a list.
  void on_close_request(std::function<void()> handler) override;
  void on_focus_change(std::function<void(bool focused)> handler) override;
  WebView& web_view() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
