#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace service {

// Milliseconds since the Unix epoch.
using Millis = std::int64_t;

inline Millis now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

enum class SignInState { unknown, pending, complete, expired };

struct SignIn {
  SignInState state = SignInState::unknown;
  std::string sealed_token;  // set when complete
};

enum class OpenOutcome { opened, full, client_full };

// Where a sign-in asked to open stands; refused for its client, also when the first of that
// client's pending sign-ins expires.
struct Opening {
  OpenOutcome outcome = OpenOutcome::opened;
  Millis client_frees_at = 0;
};

// How many sign-ins may be pending at once: in all, and opened by one client.
struct PendingLimits {
  std::int64_t total = 0;
  std::int64_t per_client = 0;
};

enum class CompleteOutcome { completed, expired, already_complete };

// A sign-in takes this many wrong passphrases; the last voids it, so that it answers expired
// from then on.
constexpr int kPassphraseTries = 5;

enum class TryOutcome { counted, expired, already_complete };

// A wrong passphrase counted against its pending sign-in, which takes `tries_left` more (none:
// it is void from now on); or the sign-in was not pending, and nothing was counted.
struct WrongTry {
  TryOutcome outcome = TryOutcome::expired;
  int tries_left = 0;
};

enum class RevokeScope { self, all_other };

// Accounts, their tokens and the sign-ins under way. Sign-ins are kept under the digest of
// their id and tokens only as digests (auth/secrets.h): nothing here can be used as a
// credential. Every operation may be called from any thread.
class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  virtual ~Store() = default;

  // Opens a pending sign-in for `client` (its network, kept only while it is pending) that
  // expires at `expires`, unless as many sign-ins as `limits` allow are pending at `now`
  // already, in all or for that client (those opening at the same moment may pass them by a
  // few); one that exists already is left alone.
  virtual common::Result<Opening> open_sign_in(const std::string& id_digest,
                                               const std::string& client, Millis expires,
                                               Millis now, PendingLimits limits) = 0;

  // Forgets the sign-ins that expired before `expired_before`.
  virtual common::Status forget_sign_ins(Millis expired_before) = 0;

  virtual common::Result<SignIn> sign_in(const std::string& id_digest, Millis now) = 0;

  // Counts a wrong passphrase against a pending sign-in (kPassphraseTries).
  virtual common::Result<WrongTry> count_wrong_passphrase(const std::string& id_digest,
                                                          Millis now) = 0;

  // Binds a new token of the named account (created on first use) to a pending sign-in.
  virtual common::Result<CompleteOutcome> complete_sign_in(const std::string& id_digest,
                                                           const std::string& account,
                                                           const std::string& token_digest,
                                                           const std::string& sealed_token,
                                                           Millis now) = 0;

  // The account a live token belongs to, or none.
  virtual common::Result<std::optional<std::string>> token_account(
      const std::string& token_digest) = 0;

  // Revokes by the caller's own token; none when that token is not live, else how many
  // tokens went.
  virtual common::Result<std::optional<std::int64_t>> revoke(const std::string& token_digest,
                                                             RevokeScope scope) = 0;
};

}  // namespace service
