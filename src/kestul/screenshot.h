#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/app/application.h"
#include "shell/capture/window_capture.h"
#include "shell/core/result.h"
#include "shell/core/worker_pool.h"
#include "shell/events/event_declaration.h"

// The screenshot of the frontmost other program's window that the capture shortcut attaches to
// the next request.
namespace kestul {

// Tells the page of a screenshot taken: its file, and the window's program's name when known.
inline constexpr shell::EventDeclaration kScreenshotEvent{
    "screenshot-captured", shell::EventDeclaration::Direction::to_page,
    "{ path: string; appName: string | null }", "ScreenshotPayload"};

struct ScreenshotPayload {
  std::string path;
  std::optional<std::string> app_name;  // the window's program's name, when known
};

// The event's payload: `path`, then `appName`.
nlohmann::ordered_json payload_json(const ScreenshotPayload& screenshot);

// "kestul-shot-" and the milliseconds since the Unix epoch (0 before it), ".png".
std::string screenshot_file_name(std::chrono::system_clock::time_point now);

// Chooses the window, then writes its picture into `directory`; a failure is the text to report.
shell::Result<ScreenshotPayload> take_screenshot(shell::WindowCapture& screen,
                                                 const shell::WindowIds& own_windows,
                                                 const std::filesystem::path& directory,
                                                 std::chrono::system_clock::time_point now);

// capture_and_attach: the capture runs on a thread of its own, one after the other, so that
// the window never waits for it; then the window shows and the page hears of the file.
class Screenshots {
 public:
  explicit Screenshots(shell::Application& app) : app_(app) {}

  // A failure is one line on standard error, "screenshot failed: " and why; nothing else
  // changes.
  void capture_and_attach();

 private:
  shell::Application& app_;
  shell::WorkerPool worker_{1};
};

}  // namespace kestul
