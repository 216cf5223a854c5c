#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace service {

// Threads for the work that blocks (the database, release files), so that the threads serving
// connections never wait on it.
class BlockingWork {
 public:
  explicit BlockingWork(std::size_t threads) : pool_(threads) {}

  // Runs `work` on one of these threads; the awaiting coroutine resumes where it was.
  template <typename Work>
  boost::asio::awaitable<std::invoke_result_t<Work&>> run(Work work) {
    using Result = std::invoke_result_t<Work&>;
    using boost::asio::awaitable;
    if constexpr (std::is_void_v<Result>) {
      co_await boost::asio::co_spawn(
          pool_, [&work]() -> awaitable<void> { co_return work(); }, boost::asio::use_awaitable);
    } else {
      // Wrapped, as the result travels back through a default-constructed value.
      auto result = co_await boost::asio::co_spawn(
          pool_, [&work]() -> awaitable<std::optional<Result>> { co_return work(); },
          boost::asio::use_awaitable);
      co_return std::move(*result);
    }
  }

  // Lets the work under way finish and takes no more.
  void stop() {
    pool_.stop();
    pool_.join();
  }

 private:
  boost::asio::thread_pool pool_;
};

}  // namespace service
