#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace common {

template <typename T>
class Result;

namespace result_detail {
// What a Result of T takes as its value: anything that makes a T, other than a Result itself.
template <typename U, typename T>
concept ValueFor =
    std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result<T>>;
}  // namespace result_detail

// A value or the text of what went wrong; failures are values, never exceptions across GLib
// callbacks, C entry points or the service's event loops.
template <typename T>
class Result {
 public:
  // Implicit by design, also from whatever converts to T.
  template <result_detail::ValueFor<T> U>
  Result(U&& value)  // NOLINT(google-explicit-constructor,bugprone-forwarding-reference-overload)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  static Result failure(std::string text) { return Result(Failed{std::move(text)}); }

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] T& value() { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  [[nodiscard]] const std::string& error() const { return std::get<1>(state_).text; }

 private:
  struct Failed {
    std::string text;
  };
  explicit Result(Failed failed) : state_(std::in_place_index<1>, std::move(failed)) {}
  std::variant<T, Failed> state_;
};

// For operations that yield nothing but may fail.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Done{}; }

}  // namespace common
