/*
 * Saves a picture of the frontmost window to the temporary directory and tells the page its path.
 * capture_and_attach runs take_screenshot as a worker job, and a second callback receives the
 * result: on success it shows the spotlight window and then emits the event, on failure it writes
 * to stderr and leaves the window alone.
 */
#include "kestul/screenshot.h"

#include <cstdio>

#include "kestul/spotlight.h"
#include "shell/glib/utf8.h"
#include "shell/paths/resource_paths.h"
#include "shell/window/own_windows.h"

namespace kestul {

nlohmann::ordered_json payload_json(const ScreenshotPayload& screenshot) {
  nlohmann::ordered_json payload;
  payload["path"] = screenshot.path;
  // The key is present even when the owner's name is unknown; the page then reads null.
  payload["appName"] = screenshot.app_name ? nlohmann::ordered_json(*screenshot.app_name)
                                           : nlohmann::ordered_json(nullptr);
  return payload;
}

std::string screenshot_file_name(std::chrono::system_clock::time_point now) {
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // A time of 1700000000123 ms gives "kestul-shot-1700000000123.png"; one before the epoch counts
  // as 0, which keeps a minus sign out of the name. Two pictures within the same millisecond get
  // the same name.
  return "kestul-shot-" + std::to_string(milliseconds < 0 ? 0 : milliseconds) + ".png";
}

// The screen, the program's own windows, the directory and the time all come in as arguments, so a
// caller can run this without a real display or clock.
shell::Result<ScreenshotPayload> take_screenshot(shell::WindowCapture& screen,
                                                 const shell::WindowIds& own_windows,
                                                 const std::filesystem::path& directory,
                                                 std::chrono::system_clock::time_point now) {
  using Taken = shell::Result<ScreenshotPayload>;
  const std::optional<shell::CaptureTarget> target = screen.frontmost_window(own_windows);
  if (!target) {
    return Taken::failure("no capturable window");
  }
  const std::filesystem::path file = directory / screenshot_file_name(now);
  // The path travels to the page as JSON, which has to be UTF-8. Checking before the save means no
  // file is written that could not be announced.
  if (!shell::is_utf8(file.native())) {
    return Taken::failure("invalid tmp path");
  }
  if (shell::Status saved = screen.save_png(target->window, file); !saved) {
    return Taken::failure("capture: " + saved.error());
  }
  return ScreenshotPayload{file.native(), target->owner_name};
}

void Screenshots::capture_and_attach() {
  // The directory and the list of own windows are read here, before the job starts; opening the
  // display and saving the picture happen in the job.
  worker_.run<shell::Result<ScreenshotPayload>>(
      [directory = shell::temp_dir(),
       own = shell::own_x_windows()]() -> shell::Result<ScreenshotPayload> {
        // No display to list windows on is no window to capture.
        shell::Result<std::unique_ptr<shell::WindowCapture>> screen = shell::open_window_capture();
        if (!screen) {
          return shell::Result<ScreenshotPayload>::failure("no capturable window");
        }
        return take_screenshot(**screen, own, directory, std::chrono::system_clock::now());
      },
      [this](const shell::Result<ScreenshotPayload>& screenshot) {
        if (!screenshot) {
          std::fprintf(stderr, "screenshot failed: %s\n", screenshot.error().c_str());
          return;
        }
        // The window first: the page takes the picture into the window the user sees.
        show_spotlight(app_);
        app_.events().emit_ordered(kScreenshotEvent.name, payload_json(*screenshot));
      });
}

}  // namespace kestul
