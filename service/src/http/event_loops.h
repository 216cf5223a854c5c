#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <vector>

namespace service {

// The threads that serve connections: one event loop each, so that a loop skips locking.
class EventLoops {
 public:
  explicit EventLoops(int count);

  // The loop that accepts connections and keeps the service's timers.
  [[nodiscard]] boost::asio::io_context& first() const { return *loops_.front(); }
  // The loop for the connection accepted `serial`-th: connections are dealt out in turn.
  [[nodiscard]] boost::asio::io_context& for_connection(std::size_t serial) const {
    return *loops_[serial % loops_.size()];
  }
  [[nodiscard]] std::vector<boost::asio::io_context*> all() const;

  // Runs every loop, each on a thread of its own, until stop() is called.
  void run();
  // Ends running, from any thread: connections are closed, answers under way cut.
  void stop();

 private:
  std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
};

}  // namespace service
