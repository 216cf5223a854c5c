/*
 * Implements shell::Window in memory, so code that drives a window can be tested without a
 * display. Tests set the public fields that the getters return, then look at calls for the order
 * of changes and at the optional fields for the last values passed. Focus handlers are stored and
 * run only when the test calls lose_focus.
 */
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/window/window.h"

// A window whose reads are set by the test and whose changes are recorded.
class FakeWindow final : public shell::Window {
 public:
  std::string name = "main";
  bool visible = true;
  // Setting an optional read to nullopt lets a test play a window that cannot answer; monitor
  // starts that way.
  std::optional<shell::PhysicalSize> size = shell::PhysicalSize{680, 72};
  std::optional<shell::PhysicalPosition> position = shell::PhysicalPosition{0, 0};
  std::optional<double> scale = 1.0;
  std::optional<shell::MonitorInfo> monitor;
  std::vector<std::string> calls;
  std::optional<shell::LogicalPosition> logical_move;
  std::optional<shell::PhysicalPosition> physical_move;
  std::optional<shell::PhysicalSize> resized;
  std::vector<std::function<void(bool)>> focus_handlers;

  // Runs the handlers in the order they were added. A handler must not add another, as growing the
  // vector would invalidate this loop.
  void lose_focus() {
    for (auto& handler : focus_handlers) {
      handler(false);
    }
  }

  [[nodiscard]] const std::string& label() const override { return name; }
  void show() override {
    calls.emplace_back("show");
    // Keeps is_visible in step with show and hide, so code that toggles the window sees its own
    // change.
    visible = true;
  }
  void hide() override {
    calls.emplace_back("hide");
    visible = false;
  }
  void focus() override { calls.emplace_back("focus"); }
  [[nodiscard]] bool is_visible() const override { return visible; }
  [[nodiscard]] std::optional<shell::PhysicalSize> outer_size() const override { return size; }
  [[nodiscard]] std::optional<shell::PhysicalPosition> outer_position() const override {
    return position;
  }
  [[nodiscard]] std::optional<double> scale_factor() const override { return scale; }
  [[nodiscard]] std::optional<shell::MonitorInfo> current_monitor() const override {
    return monitor;
  }
  void set_size(shell::PhysicalSize s) override {
    calls.emplace_back("set_size");
    // The new size is only recorded; outer_size goes on returning what the test set.
    resized = s;
  }
  void set_position(shell::PhysicalPosition p) override {
    calls.emplace_back("set_position");
    physical_move = p;
  }
  void set_position(shell::LogicalPosition p) override {
    // Named differently from the physical overload so that calls shows which of the two ran.
    calls.emplace_back("place");
    logical_move = p;
  }
  void close() override { calls.emplace_back("close"); }
  void on_close_request(std::function<void()> /*handler*/) override {}
  void on_focus_change(std::function<void(bool)> handler) override {
    focus_handlers.push_back(std::move(handler));
  }
  // A reference cannot be null, so reaching for the page fails loudly instead.
  shell::WebView& web_view() override { throw std::logic_error("no web view in this test"); }
};
