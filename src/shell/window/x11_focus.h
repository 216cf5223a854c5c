#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/core/lifetime.h"

namespace shell {

// Follows the keyboard focus of one toplevel from the X server's own focus events. GDK turns
// the focus-out that any activated key grab causes into a loss of focus; these events carry
// the grab mode, so grabs can be told apart from real focus changes.
class X11FocusTracker {
 public:
  X11FocusTracker(GtkWidget* toplevel, std::function<void(bool focused)> on_change);
  X11FocusTracker(const X11FocusTracker&) = delete;
  X11FocusTracker& operator=(const X11FocusTracker&) = delete;
  ~X11FocusTracker();

  // The tracker reads raw events; the toplevel must be realized first.
  void attach();

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer data);
  void read(GdkXEvent* xevent);
  void observe(unsigned long window, bool focus_in, int mode, int detail);

  GtkWidget* toplevel_;
  std::function<void(bool)> on_change_;
  unsigned long xid_ = 0;
  int xi_opcode_ = -1;
  bool focused_ = false;
  bool attached_ = false;
  Lifetime lifetime_;  // posted work may run after the tracker is gone
};

}  // namespace shell
