#include "shell/dragdrop/gtk_file_drop.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/dragdrop/uri_list.h"
#include "shell/glib/callbacks.h"
#include "shell/glib/holders.h"

namespace shell {
namespace {

// GTK reports a leave just before every drop; a leave is held this long and forgotten when a
// drop follows, so that a drop never looks like the drag going away.
constexpr guint kLeaveDelayMs = 50;

GdkAtom uri_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

}  // namespace

struct GtkFileDropTarget::Impl {
  // The drag of files under way: one at a time, as there is one pointer.
  struct Drag {
    Ref<GdkDragContext> context;
    bool entered = false;             // enter has been reported
    bool awaiting_list = false;       // the URI list is asked for and has not arrived
    bool dropped = false;             // the drop waits for the list
    bool moved_before_enter = false;  // motions came while the list was on its way
  };

  GtkWidget* widget = nullptr;
  FileDragHandler handler;
  std::optional<Drag> drag;
  guint leave_source = 0;
  std::vector<SignalConnection> connections;

  ~Impl() { cancel_leave(); }

  [[nodiscard]] bool is_current(GdkDragContext* context) const {
    return drag && drag->context.get() == context;
  }

  // Files from another program: a drag that starts in this one (a selection or an image
  // of the page) stays the page's, and so does any drag without a URI list.
  [[nodiscard]] static bool claims(GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) == nullptr &&
           g_list_find(gdk_drag_context_list_targets(context), uri_list_target()) != nullptr;
  }

  void report(FileDrag::Kind kind, std::vector<std::string> paths = {}) const {
    handler(FileDrag{kind, std::move(paths)});
  }

  // GTK has no enter signal carrying the data: the list is asked for at the first motion.
  void request_list(guint time) {
    drag->awaiting_list = true;
    gtk_drag_get_data(widget, drag->context.get(), uri_list_target(), time);
  }

  bool motion(GdkDragContext* context, guint time) {
    const bool first = !is_current(context);
    if (first) {
      if (!claims(context)) {
        return false;
      }
      end_drag();
      drag = Drag{.context = Ref<GdkDragContext>::retain(context)};
      request_list(time);
    } else {
      cancel_leave();  // the pointer came back within the delay
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    if (drag->entered) {
      report(FileDrag::Kind::over);
    } else if (!first) {
      drag->moved_before_enter = true;  // reported once the enter is out
    }
    return true;
  }

  void leave(GdkDragContext* context) {
    if (!is_current(context) || drag->dropped) {
      return;
    }
    cancel_leave();
    leave_source = g_timeout_add(
        kLeaveDelayMs,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Impl*>(data);
          self->leave_source = 0;
          guarded([self] { self->end_drag(); });
          return G_SOURCE_REMOVE;
        },
        this);
  }

  bool drop(GdkDragContext* context, guint time) {
    if (!is_current(context)) {
      return false;
    }
    cancel_leave();
    drag->dropped = true;
    if (!drag->awaiting_list) {
      request_list(time);
    }
    return true;
  }

  bool list_received(GdkDragContext* context, GtkSelectionData* data, guint time) {
    if (!is_current(context) || !drag->awaiting_list ||
        gtk_selection_data_get_target(data) != uri_list_target()) {
      return false;
    }
    drag->awaiting_list = false;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    std::vector<std::string> paths;
    if (bytes != nullptr && length > 0) {
      paths = local_paths({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)});
    }
    if (!std::exchange(drag->entered, true)) {
      report(FileDrag::Kind::enter, paths);
      // However slowly the list came, the page learns that the pointer moved over the window.
      if (drag->moved_before_enter) {
        report(FileDrag::Kind::over);
      }
    }
    if (drag->dropped) {
      drag.reset();
      gtk_drag_finish(context, paths.empty() ? FALSE : TRUE, FALSE, time);
      report(FileDrag::Kind::drop, std::move(paths));
    }
    return true;
  }

  // The drag went away without a drop, or another one began.
  void end_drag() {
    cancel_leave();
    if (drag && drag->entered) {
      report(FileDrag::Kind::leave);
    }
    drag.reset();
  }

  void cancel_leave() {
    if (leave_source != 0) {
      g_source_remove(std::exchange(leave_source, 0));
    }
  }
};

GtkFileDropTarget::GtkFileDropTarget(GtkWidget* widget, FileDragHandler handler)
    : impl_(std::make_unique<Impl>()) {
  Impl& self = *impl_;
  self.widget = widget;
  self.handler = std::move(handler);
  self.connections.push_back(SignalConnection::connect(
      widget, "drag-motion",
      G_CALLBACK((+[](GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                      gpointer data) -> gboolean {
        bool handled = false;
        guarded([&] { handled = static_cast<Impl*>(data)->motion(context, time); });
        return handled ? TRUE : FALSE;
      })),
      &self));
  self.connections.push_back(SignalConnection::connect(
      widget, "drag-leave",
      G_CALLBACK((+[](GtkWidget*, GdkDragContext* context, guint, gpointer data) {
        guarded([&] { static_cast<Impl*>(data)->leave(context); });
      })),
      &self));
  self.connections.push_back(SignalConnection::connect(
      widget, "drag-drop",
      G_CALLBACK((+[](GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                      gpointer data) -> gboolean {
        bool handled = false;
        guarded([&] { handled = static_cast<Impl*>(data)->drop(context, time); });
        return handled ? TRUE : FALSE;
      })),
      &self));
  self.connections.push_back(SignalConnection::connect(
      widget, "drag-data-received",
      G_CALLBACK((+[](GtkWidget* widget, GdkDragContext* context, gint, gint,
                      GtkSelectionData* selection, guint, guint time, gpointer data) {
        bool handled = false;
        guarded(
            [&] { handled = static_cast<Impl*>(data)->list_received(context, selection, time); });
        // The signal returns nothing, so only stopping it keeps the list from the widget's
        // own handler.
        if (handled) {
          g_signal_stop_emission_by_name(widget, "drag-data-received");
        }
      })),
      &self));
}

GtkFileDropTarget::~GtkFileDropTarget() = default;

}  // namespace shell
