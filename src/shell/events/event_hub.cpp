#include "shell/events/event_hub.h"

#include <glib.h>

#include <utility>

namespace shell {

EventHub::EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

EventHub::~EventHub() {
  if (flush_source_ != 0) {
    g_source_remove(flush_source_);
  }
}

void EventHub::emit(std::string_view event, nlohmann::json payload) {
  auto handlers = host_handlers_.equal_range(event);
  for (auto it = handlers.first; it != handlers.second; ++it) {
    it->second(payload);
  }
  if (!listened(event)) {
    return;
  }
  nlohmann::json item = {{"event", event}, {"payload", std::move(payload)}};
  pending_ += pending_.empty() ? "" : ",";
  pending_ += item.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (flush_source_ == 0) {
    // Everything emitted until the loop comes round again goes to the page in one script.
    flush_source_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) {
          static_cast<EventHub*>(self)->flush();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

void EventHub::flush() {
  flush_source_ = 0;
  std::string script = "window.__kestulHost&&window.__kestulHost.deliver([";
  script += std::exchange(pending_, {});
  script += "])";
  deliver_(script);
}

void EventHub::listen(const std::string& event) { ++page_listeners_[event]; }

void EventHub::unlisten(const std::string& event) {
  auto found = page_listeners_.find(event);
  if (found != page_listeners_.end() && --found->second <= 0) {
    page_listeners_.erase(found);
  }
}

bool EventHub::listened(std::string_view event) const {
  return page_listeners_.find(event) != page_listeners_.end();
}

void EventHub::on(std::string event, std::function<void(const nlohmann::json&)> handler) {
  host_handlers_.emplace(std::move(event), std::move(handler));
}

}  // namespace shell
