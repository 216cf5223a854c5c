#pragma once

#include <chrono>

#include "http/blocking_work.h"
#include "http/coroutines.h"
#include "store/store.h"

namespace service {

// Forgets expired sign-ins every minute (every lifetime when that is shorter), whether or not
// new ones open: an expired sign-in still answers "expired" for one more lifetime, then goes.
// Runs on an event loop until the loop stops; the store's work runs on `blocking`.
awaitable<void> sweep_sign_ins(Store& store, std::chrono::seconds lifetime, BlockingWork& blocking);

}  // namespace service
