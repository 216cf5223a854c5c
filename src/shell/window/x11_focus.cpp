#include "shell/window/x11_focus.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

#include <utility>

#include "shell/glib/callbacks.h"

namespace shell {

X11FocusTracker::X11FocusTracker(GtkWidget* toplevel, std::function<void(bool)> on_change)
    : toplevel_(toplevel), on_change_(std::move(on_change)) {}

X11FocusTracker::~X11FocusTracker() {
  if (attached_) {
    gdk_window_remove_filter(nullptr, &X11FocusTracker::filter, this);
  }
}

void X11FocusTracker::attach() {
  GdkWindow* window = gtk_widget_get_window(toplevel_);
  if (attached_ || window == nullptr || !GDK_IS_X11_WINDOW(window)) {
    return;
  }
  xid_ = GDK_WINDOW_XID(window);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  int event_base = 0;
  int error_base = 0;
  if (XQueryExtension(display, "XInputExtension", &xi_opcode_, &event_base, &error_base) == False) {
    xi_opcode_ = -1;
  }
  // GDK fetches the data of generic events before filters run, so a global filter sees the
  // XInput2 focus events with their mode and detail.
  gdk_window_add_filter(nullptr, &X11FocusTracker::filter, this);
  attached_ = true;
}

GdkFilterReturn X11FocusTracker::filter(GdkXEvent* xevent, GdkEvent* /*event*/, gpointer data) {
  guarded([&] { static_cast<X11FocusTracker*>(data)->read(xevent); });
  return GDK_FILTER_CONTINUE;
}

void X11FocusTracker::read(GdkXEvent* xevent) {
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type == GenericEvent && event->xcookie.extension == xi_opcode_ &&
      event->xcookie.data != nullptr &&
      (event->xcookie.evtype == XI_FocusIn || event->xcookie.evtype == XI_FocusOut)) {
    const auto* focus = static_cast<const XIFocusInEvent*>(event->xcookie.data);
    observe(focus->event, event->xcookie.evtype == XI_FocusIn, focus->mode, focus->detail);
  } else if (event->type == FocusIn || event->type == FocusOut) {
    observe(event->xfocus.window, event->type == FocusIn, event->xfocus.mode, event->xfocus.detail);
  }
}

void X11FocusTracker::observe(unsigned long window, bool focus_in, int mode, int detail) {
  if (window != xid_) {
    return;
  }
  // A grab moves the keyboard to the grabbing client for its duration and back when it ends;
  // the window keeps the focus throughout. Focus moving within the window is no change either.
  const bool grab = mode == XINotifyGrab || mode == XINotifyUngrab || mode == XINotifyPassiveGrab ||
                    mode == XINotifyPassiveUngrab;
  if (grab || detail == NotifyInferior || detail == NotifyPointer || detail == NotifyPointerRoot ||
      detail == NotifyDetailNone) {
    return;
  }
  if (focused_ == focus_in) {
    return;
  }
  focused_ = focus_in;
  // Act from the main loop rather than inside GDK's event translation.
  post(lifetime_.guard([this, focus_in] { on_change_(focus_in); }));
}

}  // namespace shell
