#include <cairo.h>
#include <glib.h>
#include <poll.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/capture/png_file.h"
#include "shell/capture/window_capture.h"
#include "shell/capture/window_selection.h"
#include "shell/glib/holders.h"
#include "shell/glib/utf8.h"

// Through XCB, not Xlib: each request answers its own errors here, where Xlib would hand them
// to the one error handler of the process, which GDK owns on the main thread.
namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

// How long the owner of a window may take to draw what was covered before the picture is taken
// as it is.
constexpr auto kRedrawLimit = std::chrono::milliseconds(500);

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }  // NOLINT: XCB allocates with malloc
};
template <typename T>
using ReplyOf = std::unique_ptr<T, FreeReply>;
using UniqueConnection =
    std::unique_ptr<xcb_connection_t, decltype([](xcb_connection_t* c) { xcb_disconnect(c); })>;
using UniqueRegion = Unique<cairo_region_t, cairo_region_destroy>;

constexpr std::string_view kWindowTypePrefix = "_NET_WM_WINDOW_TYPE_";
constexpr std::array<const char*, 14> kWindowTypes = {
    "DESKTOP", "DOCK",    "TOOLBAR", "MENU",         "UTILITY", "SPLASH",     "DIALOG",
    "NORMAL",  "TOOLTIP", "COMBO",   "NOTIFICATION", "DND",     "POPUP_MENU", "DROPDOWN_MENU"};

// The process's own name, as the kernel keeps it.
std::optional<std::string> process_name(std::int64_t pid) {
  UniqueChars contents;
  gsize length = 0;
  const std::string file = "/proc/" + std::to_string(pid) + "/comm";
  if (g_file_get_contents(file.c_str(), out(contents), &length, nullptr) == FALSE) {
    return std::nullopt;
  }
  std::string name(contents.get(), length);
  while (!name.empty() && name.back() == '\n') {
    name.pop_back();
  }
  return name.empty() ? std::nullopt : std::optional(valid_utf8(name));
}

class X11WindowCapture final : public WindowCapture {
 public:
  X11WindowCapture(UniqueConnection connection, xcb_window_t root)
      : connection_(std::move(connection)), root_(root) {
    xcb_connection_t* c = connection_.get();
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    // Both extensions take requests only once the client has said which version it speaks.
    if (composite != nullptr && composite->present != 0 && damage != nullptr &&
        damage->present != 0) {
      const ReplyOf<xcb_composite_query_version_reply_t> composite_version(
          xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
      const ReplyOf<xcb_damage_query_version_reply_t> damage_version(
          xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
      // Naming a window's pixmap came with Composite 0.2.
      extensions_ = composite_version && damage_version &&
                    (composite_version->major_version > 0 || composite_version->minor_version >= 2);
      damage_event_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    }
    intern_atoms();
  }

  std::optional<CaptureTarget> frontmost_window(const WindowIds& own) override {
    const std::optional<WindowFacts> found =
        frontmost_capturable(facts_of(stacking_front_to_back()), own);
    if (!found) {
      return std::nullopt;
    }
    return CaptureTarget{found->window, program_name(names_of(*found))};
  }

  Status save_png(std::uint32_t window, const std::filesystem::path& file) override {
    if (!extensions_) {
      return Status::failure("the X server lacks the Composite or DAMAGE extension");
    }
    xcb_connection_t* c = connection_.get();
    const ReplyOf<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) {
      return Status::failure("the window is gone");
    }
    Result<RgbImage> image = read_redirected(window, *geometry);
    if (!image) {
      return Status::failure(image.error());
    }
    return write_png(*image, file);
  }

 private:
  // The window's pixels through the Composite extension: redirected, its contents are kept off
  // screen whole, not only the parts that show.
  Result<RgbImage> read_redirected(xcb_window_t window, const xcb_get_geometry_reply_t& geometry) {
    xcb_connection_t* c = connection_.get();
    const std::uint8_t bits = bits_per_pixel(geometry.depth);
    if ((geometry.depth != 24 && geometry.depth != 32) || bits != 32) {
      return Result<RgbImage>::failure("the window's pixels have an unknown format (depth " +
                                       std::to_string(geometry.depth) + ")");
    }
    // Hearing what the X server asks the owner to draw, and what it draws.
    const std::uint32_t exposure = XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &exposure);
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    const ReplyOf<xcb_generic_error_t> refused(xcb_request_check(
        c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    Result<RgbImage> image = Result<RgbImage>::failure("the window cannot be redirected");
    if (!refused) {
      wait_for_redraw(window);
      xcb_composite_name_window_pixmap(c, window, pixmap);
      image = read_pixmap(pixmap, geometry.width, geometry.height);
      xcb_free_pixmap(c, pixmap);
      xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    xcb_damage_destroy(c, damage);
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c);
    return image;
  }

  // Redirected, the parts of the window that were covered or off screen have no pixels of
  // their own yet: the X server asks the owner to draw them. Waits until the owner's drawing
  // has covered all of them, or the limit has passed.
  void wait_for_redraw(xcb_window_t window) {
    xcb_connection_t* c = connection_.get();
    // Every exposure the redirection caused is queued once this round trip is back.
    const ReplyOf<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const UniqueRegion exposed(cairo_region_create());
    const UniqueRegion drawn(cairo_region_create());
    const Clock::time_point limit = Clock::now() + kRedrawLimit;
    for (;;) {
      while (const ReplyOf<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_EXPOSE) {
          const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event.get());
          if (expose->window == window) {
            add(exposed.get(), expose->x, expose->y, expose->width, expose->height);
          }
        } else if (type == damage_event_) {
          const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
          add(drawn.get(), notify->area.x, notify->area.y, notify->area.width, notify->area.height);
        }
      }
      const UniqueRegion missing(cairo_region_copy(exposed.get()));
      cairo_region_subtract(missing.get(), drawn.get());
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
      if (cairo_region_is_empty(missing.get()) != 0 || left <= 0 ||
          xcb_connection_has_error(c) != 0) {
        return;
      }
      pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&readable, 1, static_cast<int>(left));
    }
  }

  Result<RgbImage> read_pixmap(xcb_pixmap_t pixmap, std::uint16_t width, std::uint16_t height) {
    xcb_connection_t* c = connection_.get();
    const ReplyOf<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, width, height, ~0U), nullptr));
    const int length = reply ? xcb_get_image_data_length(reply.get()) : 0;
    if (!reply || height == 0 ||
        static_cast<std::size_t>(length) < std::size_t{width} * height * 4) {
      return Result<RgbImage>::failure("the window cannot be read");
    }
    // Pixmaps carry no colour masks; 24- and 32-bit ones are red, green, blue from the top.
    return rgb_from_x_pixels(
        std::span(xcb_get_image_data(reply.get()), static_cast<std::size_t>(length)), width, height,
        static_cast<std::size_t>(length) / height,
        xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST);
  }

  [[nodiscard]] std::uint8_t bits_per_pixel(std::uint8_t depth) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_.get());
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
      if (formats.data->depth == depth) {
        return formats.data->bits_per_pixel;
      }
    }
    return 0;
  }

  static void add(cairo_region_t* region, int x, int y, int width, int height) {
    const cairo_rectangle_int_t area{x, y, width, height};
    cairo_region_union_rectangle(region, &area);
  }

  // The window manager's list of client windows, front first.
  std::vector<xcb_window_t> stacking_front_to_back() {
    std::vector<std::uint32_t> windows = property(root_, atom("_NET_CLIENT_LIST_STACKING"));
    std::reverse(windows.begin(), windows.end());  // the list runs from the bottom up
    return windows;
  }

  // Asked of all windows at once, then read: one round trip however many windows there are.
  std::vector<WindowFacts> facts_of(const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = connection_.get();
    struct Asked {
      xcb_get_window_attributes_cookie_t attributes;
      xcb_get_property_cookie_t types, state, pid;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (const xcb_window_t window : windows) {
      asked.push_back(
          {xcb_get_window_attributes(c, window), ask_property(window, atom("_NET_WM_WINDOW_TYPE")),
           ask_property(window, atom("_NET_WM_STATE")), ask_property(window, atom("_NET_WM_PID"))});
    }
    std::vector<WindowFacts> facts;
    facts.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
      WindowFacts window{.window = windows[i]};
      const ReplyOf<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr));
      window.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      if (std::optional<std::vector<std::uint32_t>> types = read_property(asked[i].types)) {
        window.types.emplace();
        for (const std::uint32_t type : *types) {
          window.types->push_back(atom_name(type));
        }
      }
      const std::vector<std::uint32_t> state =
          read_property(asked[i].state).value_or(std::vector<std::uint32_t>{});
      window.hidden =
          std::find(state.begin(), state.end(), atom("_NET_WM_STATE_HIDDEN")) != state.end();
      if (std::optional<std::vector<std::uint32_t>> pid = read_property(asked[i].pid);
          pid && !pid->empty()) {
        window.pid = static_cast<std::int32_t>(pid->front());
      }
      facts.push_back(std::move(window));
    }
    return facts;
  }

  // Athena, Motif, older Java and other toolkits name no process: their windows are known by
  // their class or title instead. Asked at once: one round trip.
  WindowNames names_of(const WindowFacts& window) {
    const xcb_get_property_cookie_t wm_class = ask_property(window.window, XCB_ATOM_WM_CLASS);
    const xcb_get_property_cookie_t net_title = ask_property(window.window, atom("_NET_WM_NAME"));
    const xcb_get_property_cookie_t title = ask_property(window.window, XCB_ATOM_WM_NAME);
    WindowNames names{.process = window.pid ? process_name(*window.pid) : std::nullopt,
                      .wm_class = read_text(wm_class).value_or(""),
                      .title = read_text(net_title)};
    std::optional<std::string> old_title = read_text(title);
    if (!names.title || names.title->empty()) {
      names.title = std::move(old_title);
    }
    return names;
  }

  // A property of 8-bit text as UTF-8: UTF8_STRING as it is (invalid bytes replaced), any
  // other type read as X11's STRING, ISO 8859-1. Nothing when it is not set.
  std::optional<std::string> read_text(xcb_get_property_cookie_t cookie) {
    const ReplyOf<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_.get(), cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) {
      return std::nullopt;
    }
    const std::string_view bytes(
        static_cast<const char*>(xcb_get_property_value(reply.get())),
        static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return reply->type == atom("UTF8_STRING") ? valid_utf8(bytes) : latin1_to_utf8(bytes);
  }

  xcb_get_property_cookie_t ask_property(xcb_window_t window, xcb_atom_t name) {
    constexpr std::uint32_t kWords = 4096;
    return xcb_get_property(connection_.get(), 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0,
                            kWords);
  }

  // A property of 32-bit values; nothing when it is not set (or the window is gone).
  std::optional<std::vector<std::uint32_t>> read_property(xcb_get_property_cookie_t cookie) {
    const ReplyOf<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_.get(), cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) {
      return std::nullopt;
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(values,
                                      values + xcb_get_property_value_length(reply.get()) / 4);
  }

  std::vector<std::uint32_t> property(xcb_window_t window, xcb_atom_t name) {
    return read_property(ask_property(window, name)).value_or(std::vector<std::uint32_t>{});
  }

  void intern_atoms() {
    std::vector<std::string> names = {"_NET_CLIENT_LIST_STACKING",
                                      "_NET_WM_WINDOW_TYPE",
                                      "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_PID",
                                      "_NET_WM_NAME",
                                      "UTF8_STRING"};
    for (const char* type : kWindowTypes) {
      names.push_back(std::string(kWindowTypePrefix) + type);
    }
    xcb_connection_t* c = connection_.get();
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const std::string& name : names) {
      // Atoms nobody made yet are on no window either.
      cookies.push_back(
          xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      const ReplyOf<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
      if (reply && reply->atom != XCB_ATOM_NONE) {
        atoms_.emplace(names[i], reply->atom);
      }
    }
  }

  [[nodiscard]] xcb_atom_t atom(const std::string& name) const {
    const auto found = atoms_.find(name);
    return found == atoms_.end() ? xcb_atom_t{XCB_ATOM_NONE} : found->second;
  }

  // The name of a window type atom; empty for atoms that are not EWMH window types.
  [[nodiscard]] std::string atom_name(xcb_atom_t value) const {
    for (const auto& [name, known] : atoms_) {
      if (known == value && name.starts_with(kWindowTypePrefix)) {
        return name;
      }
    }
    return {};
  }

  UniqueConnection connection_;
  xcb_window_t root_;
  bool extensions_ = false;
  std::uint8_t damage_event_ = 0;
  std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

}  // namespace

Result<std::unique_ptr<WindowCapture>> open_window_capture() {
  using Opened = Result<std::unique_ptr<WindowCapture>>;
  int screen_number = 0;
  UniqueConnection connection(xcb_connect(nullptr, &screen_number));
  if (xcb_connection_has_error(connection.get()) != 0) {
    return Opened::failure("cannot connect to the display");
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  if (screens.rem == 0) {
    return Opened::failure("the display has no such screen");
  }
  const xcb_window_t root = screens.data->root;
  return std::unique_ptr<WindowCapture>(
      std::make_unique<X11WindowCapture>(std::move(connection), root));
}

}  // namespace shell
