#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "auth/guess_limiter.h"
#include "store/store.h"

namespace service {

struct PassphraseVerdict {
  enum class Kind {
    right,             // or none is asked for
    too_early,         // the address must `wait` before it guesses again; nothing was looked at
    wrong,             // the sign-in takes `tries_left` more; none: it is void from now on
    expired,           // the sign-in is not pending (gone, expired or void); nothing was counted
    already_complete,  // nothing was counted
  };
  Kind kind = Kind::right;
  std::chrono::seconds wait{0};
  int tries_left = 0;
};

// Checks the passphrase that the sign-in page sends, when one is configured. Each sign-in takes
// kPassphraseTries wrong ones, counted in the store so that instances sharing it count
// together; the last voids it. Wrong guesses also make their address wait (GuessLimiter).
class PassphraseGate {
 public:
  PassphraseGate(Store& store, std::optional<std::string> passphrase);

  // Fails when the store does.
  common::Result<PassphraseVerdict> check(const std::string& sign_in_digest,
                                          const std::string& address, std::string_view given);

 private:
  Store& store_;
  std::optional<std::string> passphrase_;
  GuessLimiter guesses_;
};

}  // namespace service
