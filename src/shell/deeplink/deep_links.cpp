/*
 * Hands the URLs of one opening to the event hub as a single event.
 */
#include "shell/deeplink/deep_links.h"

namespace shell {

void DeepLinks::opened(const std::vector<std::string>& urls) {
  events_.emit(kDeepLinkEvent.name, urls);
}

}  // namespace shell
