/*
 * Settles a passphrase guess in steps, stopping at the first that decides: with no passphrase
 * configured everyone passes, an address that still has to wait is turned away, and a match is
 * reported to the limiter. A mismatch is charged twice, to the address in the limiter and to the
 * sign-in in the store, whose answer picks the verdict.
 */
#include "auth/passphrase_gate.h"

#include "auth/secrets.h"

namespace service {

PassphraseGate::PassphraseGate(Store& store, std::optional<std::string> passphrase)
    : store_(store), passphrase_(std::move(passphrase)) {}

common::Result<PassphraseVerdict> PassphraseGate::check(const std::string& sign_in_digest,
                                                        const std::string& address,
                                                        std::string_view given) {
  using Kind = PassphraseVerdict::Kind;
  if (!passphrase_) {
    return PassphraseVerdict{};
  }
  // Before the passphrase is looked at, so that an early answer says nothing about it.
  if (const auto wait = guesses_.wait(address); wait > std::chrono::seconds{0}) {
    return PassphraseVerdict{.kind = Kind::too_early, .wait = wait};
  }
  if (same_secret(given, *passphrase_)) {
    guesses_.right(address);
    return PassphraseVerdict{};
  }
  // The address is charged before the store is asked, so a guess at an expired or completed
  // sign-in still counts against it, even when the store fails.
  guesses_.wrong(address);
  auto counted = store_.count_wrong_passphrase(sign_in_digest, now_ms());
  if (!counted) {
    return common::Result<PassphraseVerdict>::failure(counted.error());
  }
  switch (counted->outcome) {
    case TryOutcome::counted:
      return PassphraseVerdict{.kind = Kind::wrong, .tries_left = counted->tries_left};
    case TryOutcome::expired:
      return PassphraseVerdict{.kind = Kind::expired};
    case TryOutcome::already_complete:
      return PassphraseVerdict{.kind = Kind::already_complete};
  }
  return PassphraseVerdict{.kind = Kind::expired};
}

}  // namespace service
