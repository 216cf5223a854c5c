/*
 * Tests taking a screenshot of the frontmost window, the JSON built from it, and the mapping from
 * shortcut events to actions. A fake capture returns what the test sets and logs its calls as
 * text, so a test can check both the result and how far the work got. The time is passed in as an
 * argument, which makes the file names predictable. The shortcut tests use no fake: they pass a
 * shortcut and a key state and compare the action.
 */
#include "kestul/screenshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kestul/shortcuts.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// Two ids, so the log shows that the whole set is handed on to be skipped, not just one window.
shell::WindowIds own_windows() { return {77, 78}; }
// Ends in 123 milliseconds so that a file name cut to whole seconds would be noticed.
constexpr system_clock::time_point kNow{milliseconds(1'700'000'000'123)};

// A desktop whose frontmost window and capture result the test sets.
class FakeCapture final : public shell::WindowCapture {
 public:
  std::optional<shell::CaptureTarget> target;
  shell::Status saved = shell::success();
  std::vector<std::string> calls;

  // Logs the ids it was told to skip, as in "frontmost but 77 78", and doesn't filter by them:
  // target is returned as set.
  std::optional<shell::CaptureTarget> frontmost_window(const shell::WindowIds& own) override {
    std::string call = "frontmost but";
    for (const std::uint32_t window : own) {
      call += " " + std::to_string(window);
    }
    calls.push_back(call);
    return target;
  }
  // Writes no file. The log entry holds the window id and the full path, and saved decides the
  // outcome.
  shell::Status save_png(std::uint32_t window, const std::filesystem::path& file) override {
    calls.push_back("save " + std::to_string(window) + " " + file.native());
    return saved;
  }
};

// The log must match exactly, which fixes the order: the window is looked up first and then saved,
// once each.
TEST(Screenshot, SavesTheFrontmostWindowUnderTheTimeInTheDirectory) {
  FakeCapture screen;
  screen.target = shell::CaptureTarget{42, "editor"};
  const shell::Result<kestul::ScreenshotPayload> shot =
      kestul::take_screenshot(screen, own_windows(), "/tmp/dir", kNow);
  ASSERT_TRUE(shot.ok()) << shot.error();
  EXPECT_EQ(shot->path, "/tmp/dir/kestul-shot-1700000000123.png");
  EXPECT_EQ(shot->app_name, "editor");
  EXPECT_EQ(screen.calls,
            (std::vector<std::string>{"frontmost but 77 78",
                                      "save 42 /tmp/dir/kestul-shot-1700000000123.png"}));
}

struct FailureCase {
  const char* what;
  std::optional<shell::CaptureTarget> target;
  std::string directory;
  shell::Status saved;
  const char* error;
  std::size_t calls;  // how far it got: listing, saving
};

// Without this gtest would print the case as raw bytes when a test fails.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class ScreenshotFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ScreenshotFailure, StopsWithItsTextAndGoesNoFurther) {
  const FailureCase& c = GetParam();
  FakeCapture screen;
  screen.target = c.target;
  screen.saved = c.saved;
  const shell::Result<kestul::ScreenshotPayload> shot =
      kestul::take_screenshot(screen, own_windows(), c.directory, kNow);
  ASSERT_FALSE(shot.ok());
  EXPECT_EQ(shot.error(), c.error);
  EXPECT_EQ(screen.calls.size(), c.calls);
}

// The call count tells where the work stopped. With no window, or with a directory that can't be
// written as UTF-8 text, it is 1: the lookup ran but nothing was saved. A failing capture counts
// 2, and its text gets the prefix "capture: ".
INSTANTIATE_TEST_SUITE_P(Failures, ScreenshotFailure,
                         testing::Values(FailureCase{"no window", std::nullopt, "/tmp",
                                                     shell::success(), "no capturable window", 1},
                                         // Checked after the window, before any capture.
                                         FailureCase{"a temporary directory that is not UTF-8",
                                                     shell::CaptureTarget{1, {}}, "/tmp/\xff\xfe",
                                                     shell::success(), "invalid tmp path", 1},
                                         FailureCase{"the capture fails",
                                                     shell::CaptureTarget{1, {}}, "/tmp",
                                                     shell::Status::failure("the window is gone"),
                                                     "capture: the window is gone", 2}),
                         [](const auto& info) { return std::to_string(info.index); });

// A time before the epoch, such as -5000 ms, is clamped to 0, so no minus sign gets into the file
// name.
TEST(Screenshot, FileNamesCountMillisecondsAndNothingBeforeTheEpoch) {
  EXPECT_EQ(kestul::screenshot_file_name(kNow), "kestul-shot-1700000000123.png");
  EXPECT_EQ(kestul::screenshot_file_name(system_clock::time_point{}), "kestul-shot-0.png");
  EXPECT_EQ(kestul::screenshot_file_name(system_clock::time_point{milliseconds(-5000)}),
            "kestul-shot-0.png");
}

// Comparing the dumped text fixes the key order as well as the values. An unknown name is written
// as null and the key is not left out.
TEST(Screenshot, PayloadHasThePathFirstAndTheNameOrNull) {
  EXPECT_EQ(kestul::payload_json({"/tmp/a.png", "editor"}).dump(),
            R"({"path":"/tmp/a.png","appName":"editor"})");
  EXPECT_EQ(kestul::payload_json({"/tmp/a.png", std::nullopt}).dump(),
            R"({"path":"/tmp/a.png","appName":null})");
}

struct ActionCase {
  const char* what;
  shell::Shortcut shortcut;
  shell::KeyState state;
  kestul::ShortcutAction action;
};

void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.what; }

// The name "other" belongs to neither shortcut, so an action can only come from the keys.
shell::Shortcut with_keys(shell::KeyCombination keys) { return {"other", "", std::move(keys)}; }

class Shortcuts : public testing::TestWithParam<ActionCase> {};

TEST_P(Shortcuts, OnlyPressesOfTheTwoShortcutsAct) {
  EXPECT_EQ(kestul::action_for(GetParam().shortcut, GetParam().state), GetParam().action);
}

// Releases do nothing, or one keystroke would act twice. Modifiers have to match exactly: neither
// an added alt nor a missing shift is let through. The last case shows that keys are compared and
// names are not, since the toggle's keys under the name "other" still toggle.
INSTANTIATE_TEST_SUITE_P(
    Events, Shortcuts,
    testing::Values(ActionCase{"toggle pressed", kestul::ToggleShortcut, shell::KeyState::pressed,
                               kestul::ShortcutAction::toggle},
                    ActionCase{"toggle released", kestul::ToggleShortcut, shell::KeyState::released,
                               kestul::ShortcutAction::none},
                    ActionCase{"capture pressed", kestul::CaptureShortcut, shell::KeyState::pressed,
                               kestul::ShortcutAction::capture},
                    ActionCase{"capture released", kestul::CaptureShortcut,
                               shell::KeyState::released, kestul::ShortcutAction::none},
                    ActionCase{"with alt as well",
                               with_keys({{.alt = true, .super = true, .shift = true}, "Space"}),
                               shell::KeyState::pressed, kestul::ShortcutAction::none},
                    ActionCase{"without shift", with_keys({{.super = true}, "Space"}),
                               shell::KeyState::pressed, kestul::ShortcutAction::none},
                    ActionCase{"same keys under another name",
                               with_keys(kestul::ToggleShortcut.keys), shell::KeyState::pressed,
                               kestul::ShortcutAction::toggle}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
