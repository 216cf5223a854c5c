#pragma once

#include <memory>
#include <utility>

namespace shell {

// Lets a callback that may run after its receiver is gone (work handed back from a worker, a
// completion from GLib or WebKit) find that out. The receiver holds a Lifetime; the callback
// is wrapped by guard() and does nothing once the receiver's Lifetime has ended.
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() = default;

  // `fn`, called only while this Lifetime lasts.
  template <typename Fn>
  [[nodiscard]] auto guard(Fn fn) const {
    return [alive = std::weak_ptr<const bool>(alive_), fn = std::move(fn)](auto&&... args) mutable {
      if (!alive.expired()) {
        fn(std::forward<decltype(args)>(args)...);
      }
    };
  }

 private:
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace shell
