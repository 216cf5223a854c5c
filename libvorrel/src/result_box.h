#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vorrel {

// What a generation ended with: the model's answer or the description of its error.
struct Outcome {
  enum class Kind { answer, error };
  Kind kind;
  std::string text;
};

// Hands one generation's outcome from the task that runs it to the caller that waits for it.
class ResultBox {
 public:
  void set(Outcome outcome) {
    const std::scoped_lock hold(lock_);
    value_ = std::move(outcome);
  }

  [[nodiscard]] std::optional<Outcome> get() const {
    const std::scoped_lock hold(lock_);
    return value_;
  }

 private:
  std::optional<Outcome> value_;
  mutable std::mutex lock_;
};

}  // namespace vorrel
