// Starts a program and reports, from the X server's side, when its window first shows the
// page: the time from exec to the first frame that holds anything other than the window's
// own background. Both programs under comparison are measured by this same rule, with no
// help from inside them.
//
//   first-paint PROGRAM [ARGS...]
//
// Prints "pid N" at launch and "first-paint MS" when seen (or "no-paint" after the deadline,
// then ends the program), and exits once the program has ended, with its status.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
// An X window that nobody has drawn into yet shows black under Xvfb.
constexpr unsigned long kUnpainted = 0x000000;
constexpr unsigned long kRgbMask = 0xffffff;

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

// Judges frames in order: the first uniform frame that is not unpainted is the toolkit's
// background; the first frame that is neither unpainted nor that background shows the page.
class FrameJudge {
 public:
  bool shows_page(XImage& image) {
    std::optional<unsigned long> uniform = uniform_colour(image);
    if (uniform == kUnpainted) {
      return false;
    }
    if (uniform && !background_) {
      background_ = uniform;
      return false;
    }
    return !uniform || uniform != background_;
  }

 private:
  static std::optional<unsigned long> uniform_colour(XImage& image) {
    unsigned long first = XGetPixel(&image, 0, 0) & kRgbMask;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if ((XGetPixel(&image, x, y) & kRgbMask) != first) {
          return std::nullopt;
        }
      }
    }
    return first;
  }

  std::optional<unsigned long> background_;
};

std::unique_ptr<XImage, ImageDestroyer> capture(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return nullptr;
  }
  return std::unique_ptr<XImage, ImageDestroyer>(
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
}

// Waits for the page to show; the time since launch, or nothing when the deadline passed.
std::optional<double> watch_first_paint(Display* display, pid_t pid, Clock::time_point launched) {
  std::optional<Window> window;
  FrameJudge judge;
  while (Clock::now() - launched < kDeadline) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) {
      return std::nullopt;  // ended before showing anything
    }
    if (!window) {
      window = window_of(display, pid);
    }
    if (window) {
      auto image = capture(display, *window);
      if (image && judge.shows_page(*image)) {
        return std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
      }
    }
    std::this_thread::sleep_for(kPollInterval);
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

  std::optional<double> first_paint = watch_first_paint(display.get(), pid, launched);
  if (first_paint) {
    std::printf("first-paint %.1f\n", *first_paint);
  } else {
    std::printf("no-paint\n");
    kill(pid, SIGTERM);
  }
  std::fflush(stdout);
  return exit_status_of(pid);
}
