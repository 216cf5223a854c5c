/*
 * Carries the duty to answer one call: a filled settle_ means the call is still open. Answering
 * and moving both empty it, so the duty sits with one object at a time, and whoever drops it while
 * filled rejects the call.
 */
#include "shell/bridge/responder.h"

#include <memory>
#include <utility>

namespace shell {

Responder::Responder(Settle settle) : settle_(std::move(settle)) {}

// A moved-from std::function may still hold its target; the exchange empties it for certain, or
// the source's destructor could reject a call it has given away.
Responder::Responder(Responder&& other) noexcept : settle_(std::exchange(other.settle_, {})) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The call held so far would otherwise be lost when the new one replaces it.
    if (settle_) {
      answer(Answer::failure("command ended without an answer"));
    }
    settle_ = std::exchange(other.settle_, {});
  }
  return *this;
}

Responder::~Responder() {
  if (settle_) {
    answer(Answer::failure("command ended without an answer"));
  }
}

void Responder::answer(Answer answer) {
  // Emptied before the call, so a second answer, even from within settle, does nothing.
  if (Settle settle = std::exchange(settle_, {})) {
    settle(std::move(answer));
  }
}

std::function<void(const Status&)> answer_null_or_error(Responder responder) {
  // std::function must be copyable; the responder is not, so it is shared.
  auto pending = std::make_shared<Responder>(std::move(responder));
  // If the callback is destroyed without being called, its last copy drops the responder and the
  // call is rejected.
  return [pending](const Status& status) {
    if (status) {
      pending->resolve(Json());
    } else {
      pending->reject(status.error());
    }
  };
}

}  // namespace shell
