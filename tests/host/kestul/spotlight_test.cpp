/*
 * Tests where the spotlight window is placed, how it is resized, and when it is shown or hidden.
 * Each test sets the readings of a fake window, calls one operation and then looks at the moves,
 * sizes and calls the fake recorded. Placement is checked in logical units, resizing in physical
 * pixels, so the scale factor matters in both but in opposite directions. Readings may be missing,
 * and the tests fix what replaces them.
 */
#include "kestul/spotlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fake_window.h"

namespace {

// Monitor and window sizes are physical, while x and y are the logical position expected from
// them.
struct PlacementCase {
  const char* what;
  shell::MonitorInfo monitor;
  std::optional<shell::PhysicalSize> window;
  double x;
  double y;
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, CentresOnTheWindowsMonitorOneFifthDown) {
  const PlacementCase& c = GetParam();
  FakeWindow window;
  window.monitor = c.monitor;
  window.size = c.window;
  kestul::apply_spotlight_placement(window);
  // Stops here if no move was made, since the lines below read through the optional.
  ASSERT_TRUE(window.logical_move.has_value());
  EXPECT_DOUBLE_EQ(window.logical_move->x, c.x);
  EXPECT_DOUBLE_EQ(window.logical_move->y, c.y);
}

// On the full HD monitor x is (1920 - 680) / 2 = 620 and y is 1080 / 5 = 216. At scale two
// everything is halved first, which gives the same result. The second monitor adds its origin:
// 1920 + (1280 - 680) / 2 = 2220. A window whose size can't be read counts as zero wide, so its
// left edge lands on the centre, 960.
INSTANTIATE_TEST_SUITE_P(Monitors, Placement,
                         testing::Values(PlacementCase{"full hd",
                                                       {"a", {0, 0}, {1920, 1080}, 1.0},
                                                       shell::PhysicalSize{680, 72},
                                                       620,
                                                       216},
                                         PlacementCase{"scale two",
                                                       {"a", {0, 0}, {3840, 2160}, 2.0},
                                                       shell::PhysicalSize{1360, 144},
                                                       620,
                                                       216},
                                         PlacementCase{"second monitor off the origin",
                                                       {"b", {1920, 100}, {1280, 1024}, 1.0},
                                                       shell::PhysicalSize{680, 72},
                                                       2220,
                                                       100 + 1024.0 / 5},
                                         PlacementCase{"unreadable width counts as zero",
                                                       {"a", {0, 0}, {1920, 1080}, 1.0},
                                                       std::nullopt,
                                                       960,
                                                       216}),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           for (char& ch : name) {
                             // Test names allow no spaces. The cast is needed because isalnum is
                             // undefined for negative char values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// With no monitor there is nothing to centre on, so no move may be made, not even one to the
// origin.
TEST(Placement, WithoutAMonitorTheWindowStaysWhereItIs) {
  FakeWindow window;
  kestul::apply_spotlight_placement(window);
  EXPECT_FALSE(window.logical_move.has_value());
}

// The product is cut, not rounded: 72.4 * 1.5 = 108.6 gives 108. Negative heights and NaN become
// 0, and products too large for 32 bits become the maximum. The limits matter because converting
// an out-of-range double to an integer is undefined in C++.
TEST(PhysicalHeight, TruncatesAndSaturates) {
  struct Case {
    double height;
    double scale;
    std::uint32_t pixels;
  };
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  const std::vector<Case> cases = {
      {500, 2.0, 1000},
      {72.9, 1.0, 72},
      {72.4, 1.5, 108},
      {0, 2.0, 0},
      {-5, 1.0, 0},
      {std::nan(""), 1.0, 0},
      {1e12, 1.0, kMax},
      {std::numeric_limits<double>::infinity(), 1.0, kMax},
      {-std::numeric_limits<double>::infinity(), 1.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kestul::physical_height(c.height, c.scale), c.pixels)
        << c.height << " at scale " << c.scale;
  }
}

// The height argument is logical, so 500 at scale 2 becomes 1000 pixels. The width and position
// are read in physical units and written back unscaled.
TEST(ResizeWindow, KeepsWidthAndTopLeftCorner) {
  FakeWindow window;
  window.size = shell::PhysicalSize{1360, 144};
  window.position = shell::PhysicalPosition{280, 216};
  window.scale = 2.0;
  kestul::resize_window(window, 500);
  ASSERT_TRUE(window.resized && window.physical_move);
  EXPECT_EQ(window.resized->width, 1360U);
  EXPECT_EQ(window.resized->height, 1000U);
  EXPECT_EQ(window.physical_move->x, 280);
  EXPECT_EQ(window.physical_move->y, 216);
}

// A missing size gives width 0, a missing position gives the origin, and a missing scale counts as
// 1, so 300 stays 300.
TEST(ResizeWindow, FailedReadsFallBack) {
  FakeWindow window;
  window.size.reset();
  window.position.reset();
  window.scale.reset();
  kestul::resize_window(window, 300);
  ASSERT_TRUE(window.resized && window.physical_move);
  EXPECT_EQ(window.resized->width, 0U);
  EXPECT_EQ(window.resized->height, 300U);
  EXPECT_EQ(window.physical_move->x, 0);
  EXPECT_EQ(window.physical_move->y, 0);
}

// The call log is cumulative, so the second check repeats "hide". The order show, focus, place is
// part of what is tested, and a monitor has to be set for the placing to happen.
TEST(Toggle, HidesAVisibleWindowAndShowsFocusesPlacesAHiddenOne) {
  FakeWindow window;
  window.monitor = shell::MonitorInfo{"a", {0, 0}, {1920, 1080}, 1.0};
  kestul::toggle_spotlight(window);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"hide"}));
  kestul::toggle_spotlight(window);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"hide", "show", "focus", "place"}));
}

// The handler is installed once, before the pin is set. It must therefore look at the pin each
// time focus is lost and not keep the value from when it was installed.
TEST(FocusHandler, HidesOnLossOfFocusUnlessPinned) {
  FakeWindow window;
  kestul::SpotlightPin pin;
  pin.hide_on_focus_loss(window);
  pin.set(true);
  window.lose_focus();
  EXPECT_TRUE(window.visible);
  pin.set(false);
  window.lose_focus();
  EXPECT_FALSE(window.visible);
}

// Both handlers are installed before either window loses focus, so a pin state shared between
// objects would keep both windows open or hide both.
TEST(FocusHandler, EachWindowKeepsItsOwnPin) {
  FakeWindow held_window;
  FakeWindow loose_window;
  kestul::SpotlightPin held;
  const kestul::SpotlightPin loose;
  held.hide_on_focus_loss(held_window);
  loose.hide_on_focus_loss(loose_window);
  held.set(true);
  held_window.lose_focus();
  loose_window.lose_focus();
  EXPECT_TRUE(held_window.visible);
  EXPECT_FALSE(loose_window.visible);
  EXPECT_FALSE(loose.pinned());
}

}  // namespace
