#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Host-to-page events. The page registers interest per event name; emit() queues an event for
// every name the page listens to and delivers queued events in order, in batches, from the
// main loop. Main thread only.
class EventHub {
 public:
  using Deliver = std::function<void(const std::string& script)>;
  explicit EventHub(Deliver deliver);
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;
  ~EventHub();

  void emit(std::string_view event, nlohmann::json payload);
  void listen(const std::string& event);
  void unlisten(const std::string& event);
  [[nodiscard]] bool listened(std::string_view event) const;
  // Host-side listeners (for events the page emits), called synchronously.
  void on(std::string event, std::function<void(const nlohmann::json&)> handler);

 private:
  void flush();
  Deliver deliver_;
  std::map<std::string, int, std::less<>> page_listeners_;
  std::multimap<std::string, std::function<void(const nlohmann::json&)>, std::less<>>
      host_handlers_;
  std::string pending_;  // serialised events waiting for the next flush
  unsigned flush_source_ = 0;
};

}  // namespace shell
