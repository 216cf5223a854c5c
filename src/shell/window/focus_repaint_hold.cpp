#include "shell/window/focus_repaint_hold.h"

#include <utility>

namespace shell {
namespace {

// One frame at 60 Hz: a page that has nothing to show for the focus change costs no more.
constexpr guint kLimitMs = 17;

// GDK's invalidate handler has no user data; the hold is found through the window.
constexpr const char* kHoldKey = "shell-focus-repaint-hold";

}  // namespace

FocusRepaintHold::FocusRepaintHold(GtkWindow* window) : window_(window) {
  connections_.push_back(SignalConnection::connect(
      window, "focus-in-event", G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        static_cast<FocusRepaintHold*>(data)->hold();
        return FALSE;
      })),
      this));
  // Runs after GTK's own handler, which has queued its repaint by then.
  connections_.push_back(SignalConnection::connect_after(
      window, "focus-in-event", G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* self = static_cast<FocusRepaintHold*>(data);
        self->awaiting_frame_ = self->held_ != nullptr;
        return FALSE;
      })),
      this));
  connections_.push_back(SignalConnection::connect_after(
      window, "draw", G_CALLBACK((+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
        static_cast<FocusRepaintHold*>(data)->drawn_since_map_ = true;
        return FALSE;
      })),
      this));
  connections_.push_back(
      SignalConnection::connect(window, "unmap", G_CALLBACK((+[](GtkWidget*, gpointer data) {
                                  auto* self = static_cast<FocusRepaintHold*>(data);
                                  self->drawn_since_map_ = false;
                                  self->release();  // before the window's GdkWindow may go
                                })),
                                this));
}

FocusRepaintHold::~FocusRepaintHold() { release(); }

void FocusRepaintHold::hold() {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (held_ != nullptr || window == nullptr || !drawn_since_map_) {
    return;
  }
  held_ = window;
  awaiting_frame_ = false;
  g_object_set_data(G_OBJECT(window), kHoldKey, this);
  gdk_window_set_invalidate_handler(window, &FocusRepaintHold::invalidated);
  // GTK 3 holds a toplevel's frame clock only through this call, deprecated without a
  // replacement; holding the window's updates alone leaves the clock pacing the next paint.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_freeze_toplevel_updates_libgtk_only(window);
  G_GNUC_END_IGNORE_DEPRECATIONS
  limit_source_ = g_timeout_add(
      kLimitMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<FocusRepaintHold*>(data);
        self->limit_source_ = 0;
        self->release();
        return G_SOURCE_REMOVE;
      },
      this);
}

void FocusRepaintHold::invalidated(GdkWindow* window, cairo_region_t* /*region*/) {
  auto* self = static_cast<FocusRepaintHold*>(g_object_get_data(G_OBJECT(window), kHoldKey));
  if (self != nullptr && self->awaiting_frame_) {
    self->release();
  }
}

void FocusRepaintHold::release() {
  if (limit_source_ != 0) {
    g_source_remove(std::exchange(limit_source_, 0));
  }
  GdkWindow* window = std::exchange(held_, nullptr);
  awaiting_frame_ = false;
  if (window == nullptr) {
    return;
  }
  gdk_window_set_invalidate_handler(window, nullptr);
  g_object_set_data(G_OBJECT(window), kHoldKey, nullptr);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_thaw_toplevel_updates_libgtk_only(window);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace shell
