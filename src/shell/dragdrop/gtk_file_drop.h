#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "shell/dragdrop/file_drag.h"

namespace shell {

// Takes drags of files from other programs over a widget and reports their steps. Every other
// drag (text, or one that starts in this program) is left to the widget's own handlers, which
// must run after these (WebKit connects its own with connect-after). Main thread only.
class GtkFileDropTarget {
 public:
  GtkFileDropTarget(GtkWidget* widget, FileDragHandler handler);
  GtkFileDropTarget(const GtkFileDropTarget&) = delete;
  GtkFileDropTarget& operator=(const GtkFileDropTarget&) = delete;
  ~GtkFileDropTarget();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
