#pragma once

// Entry into C++ from GLib callbacks: no exception may cross back into C.

#include <glib.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace shell {

// Runs fn and reports anything it throws instead of letting it unwind into C.
template <typename Fn>
void guarded(Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
  } catch (const std::exception& error) {
    g_warning("uncaught exception in a callback: %s", error.what());
  } catch (...) {
    g_warning("uncaught exception in a callback");
  }
}

// Runs fn once on the main loop, when no source of higher priority than `priority` is ready.
// Callable from any thread; the hand-back point for work done elsewhere. fn is destroyed on the
// main thread after it ran.
inline void post(std::function<void()> fn, int priority = G_PRIORITY_DEFAULT) {
  using Task = std::function<void()>;
  g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
        guarded(*static_cast<Task*>(data));
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Task>(std::move(fn)).release(),
      [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace shell
