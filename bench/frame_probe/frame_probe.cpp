// Watches a rectangle of a running program's window from the X server's side and tells when
// its pixels change, optionally right after giving the window a key press or the focus. The
// X server reports each drawing into the window (DAMAGE); after each one that touches the
// rectangle, the rectangle is read back and compared with what it showed before, so a frame
// counts once it is painted, whatever the program did inside to get there.
//
//   frame-probe WINDOW_ID
//
// Reads one command a line on standard input and answers each with one line (times are
// CLOCK_MONOTONIC in nanoseconds, the clock Node's process.hrtime.bigint() reads):
//   region X Y W H   the rectangle to watch, in window pixels          → "ok"
//   key KEYSYM       a key press through XTEST, then the first change  → "frame T0 T1" | "none T0"
//   focus            asks the window manager to focus the window; from
//                    the window's FocusIn to the first change           → "frame T0 T1" | "none T0"
//   watch MS         every change for MS milliseconds                   → "watching T0",
//                                                                         "change T"…, "end"
//   settle KEYSYM MS a key press, then every change until MS milliseconds
//                    pass without one (or before the first, whichever
//                    is longer: 2 s or MS): the first and the last      → "settled T0 T1 T2",
//                                                                         "none T0"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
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
constexpr auto kChangeDeadline = std::chrono::seconds(2);

// A region past the window's edge (a window that grows once a key has been pressed) cannot be
// read until the window has grown: the read's BadMatch then means no picture yet, not the end.
int ignore_unreadable(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

std::int64_t nanoseconds(Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

struct Region {
  int x = 0;
  int y = 0;
  unsigned width = 1;
  unsigned height = 1;
};

class Probe {
 public:
  Probe(Display* display, Window window, int damage_event)
      : display_(display), window_(window), damage_event_(damage_event) {
    // A report for every drawing, with its rectangle: none is missed, and drawing elsewhere in
    // the window (an animation) costs no read-back.
    XDamageCreate(display_, window_, XDamageReportRawRectangles);
    XSelectInput(display_, window_, FocusChangeMask);
    XSync(display_, False);
  }

  void set_region(const Region& region) { region_ = region; }

  // The watched pixels as they are now; empty when the window cannot be read.
  std::vector<char> capture() {
    std::unique_ptr<XImage, ImageDestroyer> image(XGetImage(display_, window_, region_.x, region_.y,
                                                            region_.width, region_.height,
                                                            AllPlanes, ZPixmap));
    if (!image) {
      return {};
    }
    const char* data = image->data;
    return {data, data + static_cast<std::size_t>(image->bytes_per_line) * image->height};
  }

  // Waits for a painted change of the watched pixels against `before`; the time the X server's
  // report of the drawing that made it came in, or nothing by the deadline.
  std::optional<Clock::time_point> next_change(std::vector<char>& before,
                                               Clock::time_point deadline) {
    for (;;) {
      std::optional<Clock::time_point> drawn = wait_for_drawing(deadline);
      if (!drawn) {
        return std::nullopt;
      }
      std::vector<char> now = capture();
      if (now != before) {
        before = std::move(now);
        return drawn;
      }
    }
  }

  // Waits for the window to gain the focus; the time the event came in.
  std::optional<Clock::time_point> wait_for_focus(Clock::time_point deadline) {
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == FocusIn && event.xfocus.mode == NotifyNormal &&
            event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer) {
          return Clock::now();
        }
      }
      if (!wait_readable(deadline)) {
        return std::nullopt;
      }
    }
  }

  void press(KeySym keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XFlush(display_);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }

  // The way a pager or task bar asks: the window manager moves the focus.
  void activate() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a pager
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

  // Forgets drawing and focus reports so far: what follows is compared with the pixels now.
  void drain() {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

 private:
  [[nodiscard]] bool touches_region(const XRectangle& area) const {
    return area.x < region_.x + static_cast<int>(region_.width) &&
           region_.x < area.x + area.width &&
           area.y < region_.y + static_cast<int>(region_.height) &&
           region_.y < area.y + area.height;
  }

  // Waits for drawing into the watched rectangle; the time the first report of it came in.
  std::optional<Clock::time_point> wait_for_drawing(Clock::time_point deadline) {
    for (;;) {
      std::optional<Clock::time_point> drawn;
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (!drawn && event.type == damage_event_ + XDamageNotify &&
            touches_region(reinterpret_cast<XDamageNotifyEvent*>(&event)->area)) {
          drawn = Clock::now();
        }
      }
      if (drawn) {
        return drawn;
      }
      if (!wait_readable(deadline)) {
        return std::nullopt;
      }
    }
  }

  bool wait_readable(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    return poll(&connection, 1, static_cast<int>(left.count()) + 1) > 0;
  }

  Display* display_;
  Window window_;
  int damage_event_;
  Region region_;
};

void answer_change(std::int64_t start, std::optional<Clock::time_point> change) {
  if (change) {
    std::printf("frame %lld %lld\n", static_cast<long long>(start),
                static_cast<long long>(nanoseconds(*change)));
  } else {
    std::printf("none %lld\n", static_cast<long long>(start));
  }
}

// A key pressed, with the region as it was just before.
struct Press {
  std::vector<char> before;
  Clock::time_point at;
};

std::optional<Press> press_key(Probe& probe, const std::string& name) {
  const KeySym keysym = XStringToKeysym(name.c_str());
  if (keysym == NoSymbol) {
    std::printf("error no keysym %s\n", name.c_str());
    return std::nullopt;
  }
  probe.drain();
  Press press{.before = probe.capture(), .at = Clock::now()};
  probe.press(keysym);
  return press;
}

void run(Probe& probe, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "region") {
    Region region;
    words >> region.x >> region.y >> region.width >> region.height;
    probe.set_region(region);
    std::printf("ok\n");
  } else if (command == "key") {
    std::string name;
    words >> name;
    std::optional<Press> press = press_key(probe, name);
    if (!press) {
      return;
    }
    answer_change(nanoseconds(press->at),
                  probe.next_change(press->before, press->at + kChangeDeadline));
  } else if (command == "settle") {
    std::string name;
    long quiet_ms = 0;
    words >> name >> quiet_ms;
    std::optional<Press> press = press_key(probe, name);
    if (!press) {
      return;
    }
    std::vector<char>& before = press->before;
    const Clock::time_point pressed = press->at;
    // A page that takes long to draw what the key asked for shows nothing until it has.
    const auto quiet = std::chrono::milliseconds(quiet_ms);
    std::optional<Clock::time_point> first =
        probe.next_change(before, pressed + std::max<Clock::duration>(kChangeDeadline, quiet));
    if (!first) {
      std::printf("none %lld\n", static_cast<long long>(nanoseconds(pressed)));
      return;
    }
    Clock::time_point last = *first;
    while (std::optional<Clock::time_point> change = probe.next_change(before, last + quiet)) {
      last = *change;
    }
    std::printf("settled %lld %lld %lld\n", static_cast<long long>(nanoseconds(pressed)),
                static_cast<long long>(nanoseconds(*first)),
                static_cast<long long>(nanoseconds(last)));
  } else if (command == "focus") {
    probe.drain();
    std::vector<char> before = probe.capture();
    probe.activate();
    std::optional<Clock::time_point> focused = probe.wait_for_focus(Clock::now() + kChangeDeadline);
    if (!focused) {
      std::printf("error no focus\n");
      return;
    }
    answer_change(nanoseconds(*focused), probe.next_change(before, *focused + kChangeDeadline));
  } else if (command == "watch") {
    long milliseconds = 0;
    words >> milliseconds;
    probe.drain();
    std::vector<char> before = probe.capture();
    Clock::time_point start = Clock::now();
    std::printf("watching %lld\n", static_cast<long long>(nanoseconds(start)));
    std::fflush(stdout);
    Clock::time_point end = start + std::chrono::milliseconds(milliseconds);
    while (std::optional<Clock::time_point> change = probe.next_change(before, end)) {
      std::printf("change %lld\n", static_cast<long long>(nanoseconds(*change)));
      std::fflush(stdout);
    }
    std::printf("end\n");
  } else {
    std::printf("error unknown command %s\n", command.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame-probe WINDOW_ID\n");
    return 2;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "frame-probe: cannot open the display\n");
    return 2;
  }
  int damage_event = 0;
  int damage_error = 0;
  // XTEST's event and error bases and version, none of them needed.
  std::array<int, 4> xtest{};
  if (XDamageQueryExtension(display.get(), &damage_event, &damage_error) == False ||
      XTestQueryExtension(display.get(), xtest.data(), &xtest[1], &xtest[2], &xtest[3]) == False) {
    std::fprintf(stderr, "frame-probe: the X server lacks DAMAGE or XTEST\n");
    return 2;
  }
  XSetErrorHandler(ignore_unreadable);
  Window window = std::stoul(argv[1], nullptr, 0);
  Probe probe(display.get(), window, damage_event);
  for (std::string line; std::getline(std::cin, line);) {
    run(probe, line);
    std::fflush(stdout);
  }
  return 0;
}
