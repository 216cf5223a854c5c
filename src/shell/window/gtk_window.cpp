#include "shell/window/gtk_window.h"

#include <gdk/gdkx.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/glib/callbacks.h"
#include "shell/glib/holders.h"
#include "shell/window/focus_repaint_hold.h"
#include "shell/window/x11_focus.h"

namespace shell {
namespace {

// X11 windows are at most this many pixels along either side.
constexpr int kMaxExtent = 32767;

int to_logical(std::uint32_t physical, int scale) {
  return static_cast<int>(
      std::min<std::uint32_t>(physical / static_cast<std::uint32_t>(scale), kMaxExtent));
}

}  // namespace

struct GtkWindowHost::Impl {
  std::string label;
  Ref<GtkWindow> window;
  std::unique_ptr<WebKitWebViewHost> view;
  std::vector<std::function<void(bool)>> focus_handlers;
  std::function<void()> close_handler;
  std::unique_ptr<X11FocusTracker> focus;
  std::unique_ptr<FocusRepaintHold> repaint_hold;
  std::vector<SignalConnection> connections;
  // A move the window manager has not carried out yet; reads report it so that a resize
  // right after a move keeps the corner that was asked for.
  std::optional<std::pair<int, int>> pending_move;

  bool fixed_size = false;

  void fix_size(int width, int height) const {
    if (!fixed_size) {
      return;
    }
    GdkGeometry hints{};
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    gtk_window_set_geometry_hints(
        window.get(), nullptr, &hints,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }

  void move(int x, int y) {
    pending_move = std::make_pair(x, y);
    gtk_window_move(window.get(), x, y);
  }

  [[nodiscard]] int scale() const {
    return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window.get())));
  }
};

GtkWindowHost::GtkWindowHost(GtkApplication* application, const WindowDefinition& definition,
                             std::unique_ptr<WebKitWebViewHost> view)
    : impl_(std::make_unique<Impl>()) {
  Impl& self = *impl_;
  self.label = definition.label;
  self.view = std::move(view);
  self.window = Ref<GtkWindow>::retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = self.window.get();
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_decorated(window, definition.decorations ? TRUE : FALSE);
  gtk_window_set_keep_above(window, definition.always_on_top ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(window, definition.skip_taskbar ? TRUE : FALSE);
  // A window the user may not resize still changes size when the program asks: GTK lets a
  // non-resizable window only grow, so it stays resizable for GTK and tells the window
  // manager, through equal minimum and maximum sizes, that its size is fixed.
  self.fixed_size = !definition.resizable;
  gtk_window_set_default_size(window, definition.width, definition.height);
  self.fix_size(definition.width, definition.height);

  if (!definition.background.empty()) {
    auto css = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
    std::string rule = "window { background-color: " + definition.background + "; }";
    gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  gtk_container_add(GTK_CONTAINER(window), self.view->widget());
  gtk_application_add_window(application, window);

  self.focus = std::make_unique<X11FocusTracker>(GTK_WIDGET(window), [&self](bool focused) {
    for (const auto& handler : self.focus_handlers) {
      handler(focused);
    }
  });
  self.connections.push_back(SignalConnection::connect(
      window, "configure-event",
      G_CALLBACK((+[](GtkWindow* window, GdkEvent*, gpointer data) -> gboolean {
        auto* self = static_cast<Impl*>(data);
        guarded([&] {
          int x = 0;
          int y = 0;
          gtk_window_get_position(window, &x, &y);
          if (self->pending_move == std::make_pair(x, y)) {
            self->pending_move.reset();
          }
        });
        return FALSE;
      })),
      &self));
  // Without a handler GTK destroys the window, and with it the page, before anything is saved.
  self.connections.push_back(SignalConnection::connect(
      window, "delete-event", G_CALLBACK((+[](GtkWindow*, GdkEvent*, gpointer data) -> gboolean {
        auto* self = static_cast<Impl*>(data);
        if (!self->close_handler) {
          return FALSE;
        }
        guarded(self->close_handler);
        return TRUE;
      })),
      &self));
  self.repaint_hold = std::make_unique<FocusRepaintHold>(window);
  gtk_widget_realize(GTK_WIDGET(window));
  self.focus->attach();

  if (definition.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
    if (definition.focused) {
      focus();
    }
  }
}

GtkWindowHost::~GtkWindowHost() {
  impl_->focus.reset();
  gtk_widget_destroy(GTK_WIDGET(impl_->window.get()));
}

const std::string& GtkWindowHost::label() const { return impl_->label; }

void GtkWindowHost::show() { gtk_widget_show(GTK_WIDGET(impl_->window.get())); }

void GtkWindowHost::hide() {
  gtk_widget_hide(GTK_WIDGET(impl_->window.get()));
  // A hidden window waits, often for hours: the heap pages that showing it left free go back
  // to the system once the hide has been handled (about 1 MB).
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer /*data*/) -> gboolean {
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void GtkWindowHost::focus() {
  GtkWindow* window = impl_->window.get();
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  // A current server timestamp makes the window manager hand over the focus even when another
  // program has it, which an old or zero timestamp does not.
  guint32 timestamp = native != nullptr && GDK_IS_X11_WINDOW(native)
                          ? gdk_x11_get_server_time(native)
                          : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window, timestamp);
}

bool GtkWindowHost::is_visible() const {
  GtkWidget* widget = GTK_WIDGET(impl_->window.get());
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native == nullptr || !GDK_IS_X11_WINDOW(native)) {
    return gtk_widget_get_visible(widget) != FALSE;
  }
  // On screen as the X server has it: GTK still counts a window visible that the window
  // manager took off screen, on another desktop or minimised.
  GdkDisplay* display = gdk_window_get_display(native);
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(display);
  const int read =
      XGetWindowAttributes(GDK_WINDOW_XDISPLAY(native), GDK_WINDOW_XID(native), &attributes);
  gdk_x11_display_error_trap_pop_ignored(display);
  return read != 0 && attributes.map_state == IsViewable;
}

std::optional<PhysicalSize> GtkWindowHost::outer_size() const {
  int width = 0;
  int height = 0;
  gtk_window_get_size(impl_->window.get(), &width, &height);
  auto scale = static_cast<std::uint32_t>(impl_->scale());
  return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0)) * scale,
                      static_cast<std::uint32_t>(std::max(height, 0)) * scale};
}

std::optional<PhysicalPosition> GtkWindowHost::outer_position() const {
  int x = 0;
  int y = 0;
  if (impl_->pending_move) {
    std::tie(x, y) = *impl_->pending_move;
  } else {
    gtk_window_get_position(impl_->window.get(), &x, &y);
  }
  int scale = impl_->scale();
  return PhysicalPosition{x * scale, y * scale};
}

std::optional<double> GtkWindowHost::scale_factor() const {
  return static_cast<double>(impl_->scale());
}

std::optional<MonitorInfo> GtkWindowHost::current_monitor() const {
  GtkWidget* widget = GTK_WIDGET(impl_->window.get());
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native == nullptr) {
    return std::nullopt;
  }
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), native);
  if (monitor == nullptr) {
    return std::nullopt;
  }
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  const char* model = gdk_monitor_get_model(monitor);
  return MonitorInfo{model == nullptr ? "" : model,
                     {geometry.x * scale, geometry.y * scale},
                     {static_cast<std::uint32_t>(geometry.width * scale),
                      static_cast<std::uint32_t>(geometry.height * scale)},
                     static_cast<double>(scale)};
}

void GtkWindowHost::set_size(PhysicalSize size) {
  int scale = impl_->scale();
  int width = to_logical(size.width, scale);
  int height = to_logical(size.height, scale);
  impl_->fix_size(width, height);
  gtk_window_resize(impl_->window.get(), std::max(width, 1), std::max(height, 1));
}

void GtkWindowHost::set_position(PhysicalPosition position) {
  int scale = impl_->scale();
  impl_->move(position.x / scale, position.y / scale);
}

void GtkWindowHost::set_position(LogicalPosition position) {
  impl_->move(static_cast<int>(std::lround(position.x)), static_cast<int>(std::lround(position.y)));
}

void GtkWindowHost::close() { gtk_window_close(impl_->window.get()); }

void GtkWindowHost::on_close_request(std::function<void()> handler) {
  impl_->close_handler = std::move(handler);
}

void GtkWindowHost::on_focus_change(std::function<void(bool)> handler) {
  impl_->focus_handlers.push_back(std::move(handler));
}

WebView& GtkWindowHost::web_view() { return *impl_->view; }

}  // namespace shell
