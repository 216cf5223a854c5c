#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "shell/glib/holders.h"

namespace shell {

// A window on screen that gains the focus is repainted by GTK at once, with the web view's
// frame from before, and the frame clock then keeps the page's own answer to the focus change
// (its next frame) off the screen for a whole frame interval. This holds the window's paints
// from the focus change until the web view's next frame comes in, for at most one frame, so
// that the page's answer is what the next paint shows.
class FocusRepaintHold {
 public:
  explicit FocusRepaintHold(GtkWindow* window);
  FocusRepaintHold(const FocusRepaintHold&) = delete;
  FocusRepaintHold& operator=(const FocusRepaintHold&) = delete;
  ~FocusRepaintHold();

 private:
  static void invalidated(GdkWindow* window, cairo_region_t* region);
  void hold();
  void release();

  GtkWindow* window_;
  std::vector<SignalConnection> connections_;
  // Held for the window that the hold froze, which outlives neither the widget nor this.
  GdkWindow* held_ = nullptr;
  // GTK's own repaint for the focus change comes first; frames after it release the hold.
  bool awaiting_frame_ = false;
  // A window just mapped paints at once: the hold is only for a window already drawn.
  bool drawn_since_map_ = false;
  guint limit_source_ = 0;
};

}  // namespace shell
