#pragma once

#include <functional>
#include <string>

#include "shell/bridge/answer.h"

namespace shell {

// Settles one call exactly once, from any thread; the answer reaches the page on the main
// thread. A responder dropped without settling rejects the call, so no call is left hanging.
class Responder {
 public:
  using Settle = std::function<void(Answer)>;
  explicit Responder(Settle settle);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void answer(Answer answer);
  void resolve(Json value) { answer(std::move(value)); }
  void reject(std::string text) { answer(Answer::failure(std::move(text))); }

 private:
  Settle settle_;
};

// For operations that end with a status: answers null on success, the error text otherwise.
std::function<void(const Status&)> answer_null_or_error(Responder responder);

}  // namespace shell
