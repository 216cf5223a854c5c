/*
 * Runs a callback on the way out once the page has answered, is found not to listen, or has let
 * the time limit pass. All three ways meet in finish(), which removes the timer and empties the
 * stored callback before running it, so a late answer finds nothing left to run.
 */
#include "shell/events/exit_handover.h"

#include <utility>

#include "shell/glib/callbacks.h"

namespace shell {

ExitHandover::ExitHandover(EventHub& events, std::chrono::milliseconds limit)
    : events_(events), limit_(limit) {
  events_.on(std::string(kExitReady.name),
             lifetime_.guard([this](const nlohmann::json& /*payload*/) { finish(); }));
}

ExitHandover::~ExitHandover() {
  if (limit_source_ != 0) {
    g_source_remove(limit_source_);
  }
}

void ExitHandover::request(std::function<void()> handed_over) {
  handed_over_ = std::move(handed_over);
  if (!events_.listened(kExitRequested.name)) {
    finish();
    return;
  }
  // Queued behind every event emitted before, so the page has what they carry when it answers.
  events_.emit(kExitRequested.name, nullptr);
  limit_source_ = g_timeout_add(
      static_cast<guint>(limit_.count()),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<ExitHandover*>(data);
        // This source ends by its return value; zeroing the id keeps finish() from removing it as
        // well.
        self->limit_source_ = 0;
        guarded([self] { self->finish(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

void ExitHandover::finish() {
  if (limit_source_ != 0) {
    g_source_remove(std::exchange(limit_source_, 0));
  }
  if (std::function<void()> handed_over = std::exchange(handed_over_, nullptr)) {
    handed_over();
  }
}

}  // namespace shell
