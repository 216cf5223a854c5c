/*
 * Lends out connections through Lease objects whose destructors bring them back. lease reuses an
 * idle connection, opens a new one below the limit, or blocks until give_back or forget_one
 * signals. The Pool has to outlive its leases, which hold a plain pointer to it.
 */
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/result.h"

namespace service {

// Connections to the database shared by the threads for blocking work: each is used by one
// thread at a time.
// Opens connections on demand up to a limit; past it, callers wait for one to come back.
template <typename Connection>
class Pool {
 public:
  using Open = std::function<common::Result<std::unique_ptr<Connection>>()>;

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Connection> connection)
        : pool_(&pool), connection_(std::move(connection)) {}
    // Moving empties the source's connection_, so only the last holder gives the connection back.
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (connection_) {
        pool_->give_back(std::move(connection_));
      }
    }
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> connection_;
  };

  Pool(Open open, std::size_t limit) : open_(std::move(open)), limit_(limit) {}

  common::Result<Lease> lease() {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || open_count_ < limit_; });
    if (!idle_.empty()) {
      // Takes the connection returned most recently.
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
    // The place is counted before unlocking, so open_ can be slow without holding up others and
    // the limit still holds: with limit 2 and one open, a second caller makes it 2 and a third
    // waits.
    ++open_count_;
    lock.unlock();
    auto opened = open_();
    if (!opened) {
      // Frees the place reserved above and wakes a waiter, who may then try to open one.
      forget_one();
      return common::Result<Lease>::failure(opened.error());
    }
    return Lease(*this, std::move(*opened));
  }

 private:
  void give_back(std::unique_ptr<Connection> connection) {
    if (!connection->usable()) {
      // Closed before the count drops, so a replacement is not opened while this one still exists.
      connection.reset();
      forget_one();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(std::move(connection));
    }
    returned_.notify_one();
  }

  void forget_one() {
    {
      std::lock_guard lock(mutex_);
      --open_count_;
    }
    returned_.notify_one();
  }

  Open open_;
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  // Connections idle, lent out or being opened; guarded by mutex_, as is idle_.
  std::size_t open_count_ = 0;
};

}  // namespace service
