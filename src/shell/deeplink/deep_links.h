#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/events/event_hub.h"

namespace shell {

// The event that tells the page of the URLs the program was opened with: a list of texts.
inline constexpr const char* kDeepLinkEvent = "deep-link-opened";

// The URLs of the application's own schemes that the program was last opened with. Each
// opening replaces the list and is announced to the page; a page that was not yet listening
// (the program was started by the URL) reads the list instead. Main thread only.
class DeepLinks {
 public:
  explicit DeepLinks(EventHub& events) : events_(events) {}

  void opened(std::vector<std::string> urls);
  // Null until the program is first opened with URLs.
  [[nodiscard]] const std::optional<std::vector<std::string>>& current() const { return current_; }

 private:
  EventHub& events_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace shell
