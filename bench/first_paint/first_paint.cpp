// Starts a program and reports, from the X server's side, when its window first shows what
// it settles on: the time from exec to the first frame that already holds the picture the
// window then keeps, unchanged, for a second. A loading screen or a blank page on the way
// does not count; both programs under comparison are measured by this same rule, with no
// help from inside them. (A blinking caret never settles: run them with it steady.)
//
//   first-paint PROGRAM [ARGS...]
//
// Prints "pid N" at launch and "first-paint MS" when seen (or "no-paint" after the deadline,
// then ends the program), and exits once the program has ended, with its status.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(2);
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr auto kSettled = std::chrono::seconds(1);
// How often the probe wakes, without drawing to look at, to see whether the window has settled.
constexpr auto kSettleCheck = std::chrono::milliseconds(100);

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
struct XFreer {
  void operator()(unsigned char* data) const { XFree(data); }
};

// A 32-bit list property of a window (XIDs, cardinals), empty when absent.
std::vector<unsigned long> list_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type, &format,
                         &count, &remaining, &raw) != Success) {
    return {};
  }
  std::unique_ptr<unsigned char, XFreer> data(raw);
  if (data == nullptr || format != 32) {
    return {};
  }
  // Xlib hands 32-bit items back as longs.
  auto* items = reinterpret_cast<unsigned long*>(data.get());
  return {items, items + count};
}

// The managed window that the process with this pid owns, as the window manager lists it.
std::optional<Window> window_of(Display* display, pid_t pid) {
  Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  for (unsigned long window : list_property(display, DefaultRootWindow(display), client_list)) {
    std::vector<unsigned long> owner = list_property(display, window, wm_pid);
    if (!owner.empty() && owner.front() == static_cast<unsigned long>(pid)) {
      return window;
    }
  }
  return std::nullopt;
}

// A frame as read back from the X server: its size and pixels, and when it was seen.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<char> pixels;
  Clock::time_point seen;

  [[nodiscard]] bool same_picture(const Frame& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
};

std::optional<Frame> capture(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
  if (!image) {
    return std::nullopt;
  }
  const char* data = image->data;
  return Frame{attributes.width, attributes.height,
               std::vector<char>(
                   data, data + static_cast<std::size_t>(image->bytes_per_line) * image->height),
               Clock::now()};
}

// Waits until the window has shown the same picture for kSettled; answers the time since
// launch of the first frame that already showed that picture, or nothing by the deadline.
// Read back after each drawing the X server reports (DAMAGE), so nothing is polled once the
// window exists.
std::optional<double> watch_first_paint(Display* display, pid_t pid, Clock::time_point launched,
                                        int damage_event) {
  std::optional<Window> window;
  while (!window) {
    if (waitpid(pid, nullptr, WNOHANG) != 0 || Clock::now() - launched > kDeadline) {
      return std::nullopt;  // ended, or never showed a window
    }
    window = window_of(display, pid);
    if (!window) {
      std::this_thread::sleep_for(kPollInterval);
    }
  }
  XDamageCreate(display, *window, XDamageReportNonEmpty);
  XSync(display, False);
  std::vector<Frame> frames;  // each a change from the one before
  auto look = [&] {
    std::optional<Frame> frame = capture(display, *window);
    if (frame && (frames.empty() || !frame->same_picture(frames.back()))) {
      frames.push_back(std::move(*frame));
    }
  };
  look();
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  while (Clock::now() - launched < kDeadline) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) {
      return std::nullopt;
    }
    bool drawn = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_event + XDamageNotify) {
        auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
        XDamageSubtract(display, notify->damage, None, None);
        drawn = true;
      }
    }
    if (drawn) {
      look();
    }
    if (!frames.empty() && Clock::now() - frames.back().seen >= kSettled) {
      const Frame& settled = frames.back();
      for (const Frame& frame : frames) {
        if (frame.same_picture(settled)) {
          return std::chrono::duration<double, std::milli>(frame.seen - launched).count();
        }
      }
    }
    poll(&connection, 1, static_cast<int>(kSettleCheck.count()));
  }
  return std::nullopt;
}

int exit_status_of(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first-paint PROGRAM [ARGS...]\n");
    return 2;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "first-paint: cannot open the display\n");
    return 2;
  }
  int damage_event = 0;
  int damage_error = 0;
  if (XDamageQueryExtension(display.get(), &damage_event, &damage_error) == False) {
    std::fprintf(stderr, "first-paint: the X server lacks DAMAGE\n");
    return 2;
  }
  std::span<char*> command(argv + 1, argc - 1);
  Clock::time_point launched = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // The program's own output goes with its errors, so stdout carries only the reports.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(command.front(), command.data());
    _exit(127);
  }
  if (pid < 0) {
    std::perror("first-paint: fork");
    return 2;
  }
  std::printf("pid %d\n", pid);
  std::fflush(stdout);

  std::optional<double> first_paint = watch_first_paint(display.get(), pid, launched, damage_event);
  if (first_paint) {
    std::printf("first-paint %.1f\n", *first_paint);
  } else {
    std::printf("no-paint\n");
    kill(pid, SIGTERM);
  }
  std::fflush(stdout);
  return exit_status_of(pid);
}
