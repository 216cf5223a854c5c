#pragma once

#include <string>
#include <vector>

#include "shell/events/event_declaration.h"
#include "shell/events/event_hub.h"

namespace shell {

// The event that tells the page of the URLs the program was opened with.
inline constexpr EventDeclaration kDeepLinkEvent{"deep-link-opened",
                                                 EventDeclaration::Direction::to_page, "string[]"};

// The URLs of the application's own schemes that the program is opened with, each opening
// announced to the page (while it listens). Main thread only.
class DeepLinks {
 public:
  explicit DeepLinks(EventHub& events) : events_(events) {}

  void opened(const std::vector<std::string>& urls);

 private:
  EventHub& events_;
};

}  // namespace shell
