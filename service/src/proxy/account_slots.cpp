/*
 * Counts requests per account under one mutex: take adds one, and the Slot's destructor subtracts
 * it through give_back.
 */
#include "proxy/account_slots.h"

namespace service {

std::optional<AccountSlots::Slot> AccountSlots::take(const std::string& account) {
  {
    std::lock_guard lock(mutex_);
    auto& taken = taken_[account];
    if (taken >= per_account_) {
      return std::nullopt;
    }
    ++taken;
  }
  // The Slot shares ownership, so the counts outlive every request still holding a place.
  return Slot(shared_from_this(), account);
}

void AccountSlots::give_back(const std::string& account) {
  std::lock_guard lock(mutex_);
  const auto found = taken_.find(account);
  // Dropping the entry at zero keeps finished accounts from piling up in the map.
  if (--found->second == 0) {
    taken_.erase(found);
  }
}

}  // namespace service
