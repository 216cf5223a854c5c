#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace host_test {

// Runs the default main loop until `done` holds. The limit only keeps a broken build from
// hanging the test run; it is no measure of speed.
inline bool run_until(const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the blocking iteration now and then, so the deadline is seen.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return done();
}

// Runs every main loop source that is ready now, without waiting for more.
inline void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

}  // namespace host_test
