#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace service {

// The model API requests each account has under way, up to a number per account: one
// signed-in user cannot hold every connection to the model API.
class AccountSlots : public std::enable_shared_from_this<AccountSlots> {
 public:
  // One request's place, given back when it goes.
  class Slot {
   public:
    Slot(std::shared_ptr<AccountSlots> slots, std::string account)
        : slots_(std::move(slots)), account_(std::move(account)) {}
    Slot(Slot&&) noexcept = default;
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() {
      if (slots_) {
        slots_->give_back(account_);
      }
    }

   private:
    std::shared_ptr<AccountSlots> slots_;
    std::string account_;
  };

  explicit AccountSlots(std::size_t per_account) : per_account_(per_account) {}

  // A place for one more request of the account; none when it has all of its own in use.
  std::optional<Slot> take(const std::string& account);

 private:
  void give_back(const std::string& account);

  std::size_t per_account_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> taken_;
};

}  // namespace service
