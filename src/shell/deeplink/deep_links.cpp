#include "shell/deeplink/deep_links.h"

#include <utility>

namespace shell {

void DeepLinks::opened(std::vector<std::string> urls) {
  current_ = std::move(urls);
  events_.emit(kDeepLinkEvent, *current_);
}

}  // namespace shell
