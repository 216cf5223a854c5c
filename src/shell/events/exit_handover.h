#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

#include "shell/core/lifetime.h"
#include "shell/events/event_declaration.h"
#include "shell/events/event_hub.h"

namespace shell {

// The page keeps some of what it writes for a moment before it hands it to the host. On the way
// out the host asks for it: the page hears kExitRequested, hands over what it holds, and then
// emits kExitReady. Main thread only.
class ExitHandover {
 public:
  static constexpr EventDeclaration kExitRequested{"exit-requested"};
  static constexpr EventDeclaration kExitReady{"exit-ready",
                                               EventDeclaration::Direction::from_page};

  ExitHandover(EventHub& events, std::chrono::milliseconds limit);
  ExitHandover(const ExitHandover&) = delete;
  ExitHandover& operator=(const ExitHandover&) = delete;
  ~ExitHandover();

  // Asks the page, once, and runs `handed_over` when it is ready; at once when the page does
  // not listen, and after the limit when it has not answered by then, so that a page that
  // hangs cannot hold the way out.
  void request(std::function<void()> handed_over);

 private:
  void finish();

  EventHub& events_;
  std::chrono::milliseconds limit_;
  std::function<void()> handed_over_;
  guint limit_source_ = 0;
  Lifetime lifetime_;  // the hub keeps its handlers for good
};

}  // namespace shell
