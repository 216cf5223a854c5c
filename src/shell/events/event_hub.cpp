/*
 * Passes events to host handlers at once and to the page in batches. An emit runs the host
 * handlers, then, if the page listens, serialises the event into pending_ and schedules an idle
 * flush. The flush joins events into one script and hands it to deliver_; its completion schedules
 * the next flush if events are waiting. flush_source_ and in_flight_ keep a second flush from
 * being scheduled meanwhile.
 */
#include "shell/events/event_hub.h"

#include <glib.h>

#include <utility>

#include "shell/glib/callbacks.h"

namespace shell {

EventHub::EventHub(std::string receiver, Deliver deliver, BatchLimits limits)
    : receiver_(std::move(receiver)), deliver_(std::move(deliver)), limits_(limits) {}

EventHub::~EventHub() {
  // The idle source holds a bare pointer to this hub, so it must not outlive it.
  if (flush_source_ != 0) {
    g_source_remove(flush_source_);
  }
}

void EventHub::emit(std::string_view event, const nlohmann::json& payload) {
  notify_host(event, payload);
  if (listened(event)) {
    // With replace, bytes that are not UTF-8 become U+FFFD; the default error handler would throw.
    queue(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

void EventHub::emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) {
  // The payload is converted only when a host handler will read it.
  if (host_handlers_.find(event) != host_handlers_.end()) {
    notify_host(event, nlohmann::json(payload));
  }
  if (listened(event)) {
    queue(event, payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
}

void EventHub::notify_host(std::string_view event, const nlohmann::json& payload) {
  auto handlers = host_handlers_.equal_range(event);
  for (auto it = handlers.first; it != handlers.second; ++it) {
    it->second(payload);
  }
}

void EventHub::queue(std::string_view event, const std::string& payload) {
  // Dumping the name as JSON quotes and escapes it; the payload is JSON text already.
  const std::string name =
      nlohmann::json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  pending_.push_back(R"({"event":)" + name + R"(,"payload":)" + payload + "}");
  schedule_flush();
}

void EventHub::schedule_flush() {
  if (flush_source_ != 0 || in_flight_) {
    return;
  }
  // Everything emitted until the loop comes round again goes to the page in one script.
  flush_source_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) {
        guarded([self] { static_cast<EventHub*>(self)->flush(); });
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void EventHub::flush() {
  flush_source_ = 0;
  if (pending_.empty()) {
    return;
  }
  std::string script = "window." + receiver_ + "&&window." + receiver_ + ".deliver([";
  std::size_t events = 0;
  std::size_t bytes = 0;
  // The first event goes whatever its size. With a limit of 100 bytes and events of 60, 30 and 20,
  // the first two go (90) and the third waits, as 110 is over.
  while (!pending_.empty() && events < limits_.events &&
         (events == 0 || bytes + pending_.front().size() <= limits_.bytes)) {
    script += events == 0 ? "" : ",";
    script += pending_.front();
    bytes += pending_.front().size();
    ++events;
    pending_.pop_front();
  }
  script += "])";
  // Set before the call: a synchronous completion clears it, and setting it afterwards would block
  // every later batch.
  in_flight_ = true;
  deliver_(script, lifetime_.guard([this] { delivered(); }));
}

void EventHub::delivered() {
  in_flight_ = false;
  // Through the loop, not at once: a synchronous completion must not recurse, and what is
  // emitted meanwhile joins the next batch.
  if (!pending_.empty()) {
    schedule_flush();
  }
}

void EventHub::listen(const std::string& event) { ++page_listeners_[event]; }

void EventHub::unlisten(const std::string& event) {
  auto found = page_listeners_.find(event);
  // Listens are counted, so two of them need two unlistens; an unknown name is ignored.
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
