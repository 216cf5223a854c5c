// Presses a key combination the way a keyboard does (XTEST) and times what a program does about
// it, from the X server's side: its window shown with the focus or hidden, or a file written.
//
//   shortcut-probe WINDOW_ID
//
// Reads one command a line on standard input and answers each with one line (times are
// CLOCK_MONOTONIC in nanoseconds, the clock Node's process.hrtime.bigint() reads):
//   keys KEYSYM...        presses the keys in order and releases them in reverse; then, if the
//                         window was on screen, waits for it to be unmapped, else for it to
//                         take the focus (which it can only once it is on screen) and for the
//                         first drawing into it, which may come before the focus or after
//                         → "hidden T0 T1" | "shown T0 T1 T2" (T2 the drawing, "-" if none)
//                           | "none T0"
//   file DIR KEYSYM...    presses the keys, then waits for a file named *.png to be written
//                         whole into DIR (closed after writing, or moved there)
//                                                   → "file T0 T1 NAME" | "none T0"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(2);

std::int64_t nanoseconds(Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

class Probe {
 public:
  Probe(Display* display, Window window, int damage_event)
      : display_(display), window_(window), damage_event_(damage_event) {
    XSelectInput(display_, window_, StructureNotifyMask | FocusChangeMask);
    // A report for every drawing into the window, so the first one after a show is seen.
    XDamageCreate(display_, window_, XDamageReportRawRectangles);
    XSync(display_, False);
  }

  // The key codes of the keysyms; empty when one has no key.
  std::vector<KeyCode> codes(const std::vector<std::string>& names) {
    std::vector<KeyCode> codes;
    for (const std::string& name : names) {
      const KeySym keysym = XStringToKeysym(name.c_str());
      const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
      if (code == 0) {
        return {};
      }
      codes.push_back(code);
    }
    return codes;
  }

  void press(const std::vector<KeyCode>& codes) {
    for (const KeyCode code : codes) {
      XTestFakeKeyEvent(display_, code, True, CurrentTime);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
      XTestFakeKeyEvent(display_, *code, False, CurrentTime);
    }
    XFlush(display_);
  }

  [[nodiscard]] bool viewable() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window_, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  }

  // Forgets the window's events so far.
  void drain() {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

  // The time the window was unmapped.
  std::optional<Clock::time_point> wait_for_unmap(Clock::time_point deadline) {
    std::optional<Clock::time_point> unmapped;
    read_until(deadline, [&](const XEvent& event) {
      if (event.type == UnmapNotify && event.xunmap.window == window_) {
        unmapped = Clock::now();
      }
      return unmapped.has_value();
    });
    return unmapped;
  }

  // The times the window took the focus and was first drawn into, once both have come.
  struct Shown {
    std::optional<Clock::time_point> focused;
    std::optional<Clock::time_point> drawn;
  };
  Shown wait_for_show(Clock::time_point deadline) {
    Shown shown;
    read_until(deadline, [&](const XEvent& event) {
      // While the program's grab of the keys lasts, focus events come marked as such.
      if (!shown.focused && event.type == FocusIn && event.xfocus.window == window_ &&
          (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) &&
          event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer) {
        shown.focused = Clock::now();
      }
      if (!shown.drawn && event.type == damage_event_ + XDamageNotify) {
        shown.drawn = Clock::now();
      }
      return shown.focused && shown.drawn;
    });
    return shown;
  }

 private:
  // Hands each event to `done` until it says so or the deadline passes.
  template <typename Done>
  void read_until(Clock::time_point deadline, Done done) {
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (done(event)) {
          return;
        }
      }
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&connection, 1, left_ms(deadline)) <= 0) {
        return;
      }
    }
  }

  Display* display_;
  Window window_;
  int damage_event_;
};

// The name of the first *.png file written whole into the watched directory, and when.
std::optional<std::pair<Clock::time_point, std::string>> wait_for_file(int inotify,
                                                                       Clock::time_point deadline) {
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    pollfd readable{inotify, POLLIN, 0};
    if (poll(&readable, 1, left_ms(deadline)) <= 0) {
      return std::nullopt;
    }
    const ssize_t length = read(inotify, buffer.data(), buffer.size());
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      const std::string name = event->len > 0 ? event->name : "";
      if (name.size() > 4 && name.ends_with(".png")) {
        return std::make_pair(Clock::now(), name);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void run(Probe& probe, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  std::string directory;
  if (command == "file") {
    words >> directory;
  } else if (command != "keys") {
    std::printf("error unknown command %s\n", command.c_str());
    return;
  }
  std::vector<std::string> names;
  for (std::string name; words >> name;) {
    names.push_back(name);
  }
  const std::vector<KeyCode> codes = probe.codes(names);
  if (codes.empty()) {
    std::printf("error no keys in: %s\n", line.c_str());
    return;
  }
  probe.drain();
  if (command == "keys") {
    const bool hiding = probe.viewable();
    const Clock::time_point start = Clock::now();
    probe.press(codes);
    if (hiding) {
      if (const auto unmapped = probe.wait_for_unmap(start + kDeadline)) {
        std::printf("hidden %lld %lld\n", static_cast<long long>(nanoseconds(start)),
                    static_cast<long long>(nanoseconds(*unmapped)));
        return;
      }
    } else if (const Probe::Shown shown = probe.wait_for_show(start + kDeadline); shown.focused) {
      const std::string drawn =
          shown.drawn ? std::to_string(nanoseconds(*shown.drawn)) : std::string("-");
      std::printf("shown %lld %lld %s\n", static_cast<long long>(nanoseconds(start)),
                  static_cast<long long>(nanoseconds(*shown.focused)), drawn.c_str());
      return;
    }
    std::printf("none %lld\n", static_cast<long long>(nanoseconds(start)));
    return;
  }
  const int inotify = inotify_init1(IN_CLOEXEC);
  if (inotify < 0 ||
      inotify_add_watch(inotify, directory.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    std::printf("error cannot watch %s\n", directory.c_str());
    if (inotify >= 0) {
      close(inotify);
    }
    return;
  }
  const Clock::time_point start = Clock::now();
  probe.press(codes);
  const auto written = wait_for_file(inotify, start + kDeadline);
  close(inotify);
  if (written) {
    std::printf("file %lld %lld %s\n", static_cast<long long>(nanoseconds(start)),
                static_cast<long long>(nanoseconds(written->first)), written->second.c_str());
  } else {
    std::printf("none %lld\n", static_cast<long long>(nanoseconds(start)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shortcut-probe WINDOW_ID\n");
    return 2;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "shortcut-probe: cannot open the display\n");
    return 2;
  }
  std::array<int, 4> xtest{};
  int damage_event = 0;
  int damage_error = 0;
  if (XTestQueryExtension(display.get(), xtest.data(), &xtest[1], &xtest[2], &xtest[3]) == False ||
      XDamageQueryExtension(display.get(), &damage_event, &damage_error) == False) {
    std::fprintf(stderr, "shortcut-probe: the X server lacks XTEST or DAMAGE\n");
    return 2;
  }
  Probe probe(display.get(), std::stoul(argv[1], nullptr, 0), damage_event);
  for (std::string line; std::getline(std::cin, line);) {
    run(probe, line);
    std::fflush(stdout);
  }
  return 0;
}
