/*
 * Owns the io_contexts and runs them, the first on the caller's thread and the others on threads
 * started here, so run() blocks until all have ended.
 */
#include "http/event_loops.h"

#include <boost/asio/executor_work_guard.hpp>
#include <thread>

namespace service {

EventLoops::EventLoops(int count) {
  loops_.reserve(count);
  for (int index = 0; index < count; ++index) {
    // The hint 1 tells Asio to expect a single running thread, which run() keeps to.
    loops_.push_back(std::make_unique<boost::asio::io_context>(1));
  }
}

std::vector<boost::asio::io_context*> EventLoops::all() const {
  std::vector<boost::asio::io_context*> raw;
  raw.reserve(loops_.size());
  for (const auto& loop : loops_) {
    raw.push_back(loop.get());
  }
  return raw;
}

void EventLoops::run() {
  // A loop with nothing to do yet must not return before stop().
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> busy;
  for (const auto& loop : loops_) {
    busy.push_back(boost::asio::make_work_guard(*loop));
  }
  std::vector<std::thread> threads;
  for (std::size_t index = 1; index < loops_.size(); ++index) {
    threads.emplace_back([loop = loops_[index].get()] { loop->run(); });
  }
  // Needs a count of at least 1, as front() of an empty vector is undefined.
  loops_.front()->run();
  for (auto& thread : threads) {
    thread.join();
  }
}

void EventLoops::stop() {
  for (const auto& loop : loops_) {
    loop->stop();
  }
}

}  // namespace service
