#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/core/lifetime.h"

namespace shell {

// The most one batch of events carries; a single larger event still goes, alone.
struct EventBatchLimits {
  std::size_t events = 256;
  std::size_t bytes = std::size_t{256} * 1024;
};

// Host-to-page events. The page registers interest per event name; emit() queues an event for
// every name the page listens to and delivers queued events in order, in batches, from the
// main loop. One batch is in the page at a time, and a batch is capped, so a flood of events
// never keeps the page busy for long in one go nor piles scripts up in front of its own work.
// Main thread only.
class EventHub {
 public:
  // Called exactly once when the page has run a delivered script, or could not run it.
  using Delivered = std::function<void()>;
  using Deliver = std::function<void(const std::string& script, Delivered delivered)>;
  using BatchLimits = EventBatchLimits;

  // `receiver` names the page's global object whose deliver(batch) takes the events.
  EventHub(std::string receiver, Deliver deliver, BatchLimits limits = {});
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;
  ~EventHub();

  void emit(std::string_view event, const nlohmann::json& payload);
  // For a payload whose members reach the page in the order given.
  void emit_ordered(std::string_view event, const nlohmann::ordered_json& payload);
  void listen(const std::string& event);
  void unlisten(const std::string& event);
  [[nodiscard]] bool listened(std::string_view event) const;
  // Host-side listeners (for events the page emits), called synchronously.
  void on(std::string event, std::function<void(const nlohmann::json&)> handler);

 private:
  void notify_host(std::string_view event, const nlohmann::json& payload);
  void queue(std::string_view event, const std::string& payload);
  void schedule_flush();
  void flush();
  void delivered();

  std::string receiver_;
  Deliver deliver_;
  BatchLimits limits_;
  std::map<std::string, int, std::less<>> page_listeners_;
  std::multimap<std::string, std::function<void(const nlohmann::json&)>, std::less<>>
      host_handlers_;
  std::deque<std::string> pending_;  // serialised events not yet handed to the page
  bool in_flight_ = false;           // a batch is in the page and has not finished running
  unsigned flush_source_ = 0;
  Lifetime lifetime_;  // a page's completion may arrive after the hub is gone
};

}  // namespace shell
