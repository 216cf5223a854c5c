/*
 * Keeps sign-ins, accounts and tokens in SQL, with each operation borrowing a pooled connection
 * for its duration. Work that is a single statement, and the opening of a sign-in, runs without a
 * transaction; work that must read and then write on what it read goes through in_transaction,
 * which may run it again from the start. A sign-in's state is not stored but worked out by
 * sign_in_of from its expiry, its sealed token and its wrong tries. Database errors come back as
 * failed results, while outcomes such as expired or full are successful ones.
 */
#include "store/sql_store.h"

#include "store/sql_transaction.h"

namespace service {
namespace {

// A transaction that lost to a concurrent one runs again, up to this many times in all.
constexpr int kTransactionAttempts = 3;

template <typename T>
common::Result<T> fail(const std::string& text) {
  return common::Result<T>::failure(text);
}

// Its readers take the columns by position: 0 is the expiry, 1 the sealed token and 2 the wrong
// tries. It ends in the WHERE clause so that the dialect's lock_rows can be appended.
constexpr const char* kFindSignIn =
    "SELECT expires_at, sealed_token, wrong_passphrases FROM sign_ins WHERE id_digest = $1";

// Both backends hand numbers over as text. NULL becomes 0, as for MIN over no rows; text that is
// no number makes stoll throw.
std::int64_t number(const std::optional<std::string>& column) {
  return std::stoll(column.value_or("0"));
}

// Where the sign-in that kFindSignIn found stands at `now`.
SignIn sign_in_of(const SqlRows& found, Millis now) {
  // Covers an id that was never opened as well as one whose row forget_sign_ins has deleted.
  if (found.rows.empty()) {
    return SignIn{};
  }
  const SqlRow& row = found.rows.front();
  // Its time ran out, or its last passphrase try voided it.
  if (number(row[0]) <= now || number(row[2]) >= kPassphraseTries) {
    // The expiry itself is already too late: with expires_at 1000 a sign-in is live at 999 and
    // expired at 1000.
    return SignIn{SignInState::expired, {}};
  }
  // Tested after the expiry, so a completed sign-in reads as expired once its time has run out,
  // even though its token is still in the row.
  if (row[1]) {
    return SignIn{SignInState::complete, *row[1]};
  }
  return SignIn{SignInState::pending, {}};
}

// Locks the sign-in's row for the transaction and runs `then` on it while it is pending; yields
// `expired` or `complete` without running it when it is not.
template <typename T>
common::Result<T> on_pending_sign_in(SqlConnection& connection, const std::string& lock_rows,
                                     const std::string& id_digest, Millis now, T expired,
                                     T complete,
                                     const std::function<common::Result<T>(const SqlRow&)>& then) {
  // Needs an open write transaction: the lock lasts until its end, so the state read here still
  // holds when `then` writes. Without it two callers could both see the sign-in as pending.
  auto found = connection.run(kFindSignIn + lock_rows, {id_digest});
  if (!found) {
    return fail<T>(found.error());
  }
  switch (sign_in_of(*found, now).state) {
    // An unknown id is reported as expired, so callers of this function cannot tell the two apart.
    case SignInState::unknown:
    case SignInState::expired:
      return expired;
    case SignInState::complete:
      return complete;
    case SignInState::pending:
      break;
  }
  // Pending implies that a row was found, so front() is valid.
  return then(found->rows.front());
}

// Binds a new token of the account (made on first use) to the sign-in, in the caller's
// transaction.
common::Result<CompleteOutcome> bind_new_token(SqlConnection& connection,
                                               const std::string& id_digest,
                                               const std::string& account,
                                               const std::string& token_digest,
                                               const std::string& sealed_token, Millis now) {
  // An account that exists is left as it is, and two first sign-ins for one name do not fail on
  // the UNIQUE constraint.
  if (auto added = connection.run("INSERT INTO accounts (name, created_at) VALUES ($1, $2) "
                                  "ON CONFLICT (name) DO NOTHING",
                                  {account, now});
      !added) {
    return fail<CompleteOutcome>(added.error());
  }
  // Read separately because the insert adds nothing for a known account and so could not supply
  // its id.
  auto id = connection.run("SELECT id FROM accounts WHERE name = $1", {account});
  if (!id || id->rows.empty()) {
    return fail<CompleteOutcome>(id ? "account missing" : id.error());
  }
  // The digest is the primary key, so a duplicate fails here, and the rollback also takes back an
  // account added above.
  if (auto issued =
          connection.run("INSERT INTO tokens (digest, account_id, created_at) VALUES ($1, $2, $3)",
                         {token_digest, number(id->rows[0][0]), now});
      !issued) {
    return fail<CompleteOutcome>(issued.error());
  }
  // The client's address was kept for counting its pending sign-ins only.
  if (auto bound = connection.run(
          "UPDATE sign_ins SET sealed_token = $1, client = NULL WHERE id_digest = $2",
          {sealed_token, id_digest});
      !bound) {
    return fail<CompleteOutcome>(bound.error());
  }
  // The sealed token now set is what makes sign_in_of report complete. Others see it together with
  // the token's row, at the commit.
  return CompleteOutcome::completed;
}

}  // namespace

SqlStore::SqlStore(Pool<SqlConnection>::Open open, std::size_t connections, SqlDialect dialect)
    : pool_(std::move(open), connections), dialect_(std::move(dialect)) {}

// `work` can run up to three times on the same connection, so it must start from fresh reads each
// time and have no effects outside the database.
template <typename T>
common::Result<T> SqlStore::in_transaction(
    const std::function<common::Result<T>(SqlConnection&)>& work) {
  auto lease = pool_.lease();
  if (!lease) {
    return fail<T>(lease.error());
  }
  SqlConnection& connection = **lease;
  for (int attempt = 1;; ++attempt) {
    auto result = run_transaction(connection, dialect_.begin_write, work);
    // The conflict is asked about only after a failure. Two deadlocks followed by a success return
    // the success; a third deadlock returns its error. SQLite connections report no conflicts, so
    // there the first result stands.
    if (result || attempt == kTransactionAttempts || !connection.failed_on_conflict()) {
      return result;
    }
  }
}

// The order matters: a known id is accepted before the caps are looked at, then the client's own
// cap is tested, then the total.
common::Result<Opening> SqlStore::open_sign_in(const std::string& id_digest,
                                               const std::string& client, Millis expires,
                                               Millis now, PendingLimits limits) {
  auto lease = pool_.lease();
  if (!lease) {
    return fail<Opening>(lease.error());
  }
  SqlConnection& connection = **lease;
  auto found = connection.run("SELECT 1 FROM sign_ins WHERE id_digest = $1", {id_digest});
  if (!found) {
    return fail<Opening>(found.error());
  }
  if (!found->rows.empty()) {
    // The same answer as for a new sign-in, so opening one again succeeds even at a full cap. The
    // stored expiry and client stay unchanged.
    return Opening{};
  }
  // Counted outside a transaction, which would hold SQLite's write lock for the count: the caps
  // can be passed by as many sign-ins as open at the same moment.
  auto mine = connection.run(
      "SELECT COUNT(*), MIN(expires_at) FROM sign_ins "
      "WHERE client = $1 AND expires_at > $2 AND sealed_token IS NULL",
      {client, now});
  if (!mine) {
    return fail<Opening>(mine.error());
  }
  // The new sign-in is not counted yet: with a cap of 5, four pending ones let it in and five
  // refuse it. One voided by wrong passphrases still counts until it expires.
  if (number(mine->rows[0][0]) >= limits.per_client) {
    // The earliest expiry among the client's pending sign-ins goes along, the time by which one of
    // its places falls free.
    return Opening{OpenOutcome::client_full, number(mine->rows[0][1])};
  }
  auto pending = connection.run(
      "SELECT COUNT(*) FROM sign_ins WHERE expires_at > $1 AND sealed_token IS NULL", {now});
  if (!pending) {
    return fail<Opening>(pending.error());
  }
  if (number(pending->rows[0][0]) >= limits.total) {
    return Opening{OpenOutcome::full};
  }
  // Another request may have inserted the same id since the check above; this one then changes
  // nothing and still succeeds. The columns left out start as no token and 0 wrong tries.
  auto opened = connection.run(
      "INSERT INTO sign_ins (id_digest, expires_at, client) VALUES ($1, $2, $3) "
      "ON CONFLICT (id_digest) DO NOTHING",
      {id_digest, expires, client});
  if (!opened) {
    return fail<Opening>(opened.error());
  }
  return Opening{};
}

common::Status SqlStore::forget_sign_ins(Millis expired_before) {
  auto lease = pool_.lease();
  if (!lease) {
    return common::Status::failure(lease.error());
  }
  // Completed sign-ins go as well. A row that expires exactly at the bound stays, and until its
  // deletion an old sign-in reads as expired rather than unknown.
  auto forgotten = (*lease)->run("DELETE FROM sign_ins WHERE expires_at < $1", {expired_before});
  if (!forgotten) {
    return common::Status::failure(forgotten.error());
  }
  return common::success();
}

// A plain read without a lock: expiry is judged against `now` and nothing is written back.
common::Result<SignIn> SqlStore::sign_in(const std::string& id_digest, Millis now) {
  auto lease = pool_.lease();
  if (!lease) {
    return fail<SignIn>(lease.error());
  }
  auto found = (*lease)->run(kFindSignIn, {id_digest});
  if (!found) {
    return fail<SignIn>(found.error());
  }
  return sign_in_of(*found, now);
}

common::Result<WrongTry> SqlStore::count_wrong_passphrase(const std::string& id_digest,
                                                          Millis now) {
  return in_transaction<WrongTry>([&](SqlConnection& connection) {
    return on_pending_sign_in<WrongTry>(
        connection, dialect_.lock_rows, id_digest, now, WrongTry{TryOutcome::expired},
        WrongTry{TryOutcome::already_complete},
        [&](const SqlRow& sign_in) -> common::Result<WrongTry> {
          // The row is locked, so two wrong tries at once cannot both read the same count. If
          // kPassphraseTries were 5 and 2 were counted, this stores 3 and reports 2 left; at 0
          // left, sign_in_of calls the sign-in expired.
          const std::int64_t wrong = number(sign_in[2]) + 1;
          if (auto counted =
                  connection.run("UPDATE sign_ins SET wrong_passphrases = $1 WHERE id_digest = $2",
                                 {wrong, id_digest});
              !counted) {
            return fail<WrongTry>(counted.error());
          }
          return WrongTry{TryOutcome::counted, static_cast<int>(kPassphraseTries - wrong)};
        });
  });
}

common::Result<CompleteOutcome> SqlStore::complete_sign_in(const std::string& id_digest,
                                                           const std::string& account,
                                                           const std::string& token_digest,
                                                           const std::string& sealed_token,
                                                           Millis now) {
  using Outcome = common::Result<CompleteOutcome>;
  // When two completions race, the second waits for the first, then finds the sealed token and
  // returns already_complete without issuing a token.
  return in_transaction<CompleteOutcome>([&](SqlConnection& connection) {
    return on_pending_sign_in<CompleteOutcome>(
        connection, dialect_.lock_rows, id_digest, now, CompleteOutcome::expired,
        CompleteOutcome::already_complete, [&](const SqlRow& /*sign_in*/) -> Outcome {
          return bind_new_token(connection, id_digest, account, token_digest, sealed_token, now);
        });
  });
}

common::Result<std::optional<std::string>> SqlStore::token_account(
    const std::string& token_digest) {
  using Account = std::optional<std::string>;
  auto lease = pool_.lease();
  if (!lease) {
    return fail<Account>(lease.error());
  }
  auto found = (*lease)->run(
      "SELECT accounts.name FROM tokens JOIN accounts ON accounts.id = tokens.account_id "
      "WHERE tokens.digest = $1",
      {token_digest});
  if (!found) {
    return fail<Account>(found.error());
  }
  // No row means a token that was never issued or has been revoked, which is an answer and not a
  // failure.
  if (found->rows.empty()) {
    return Account{};
  }
  return Account{found->rows[0][0]};
}

common::Result<std::optional<std::int64_t>> SqlStore::revoke(const std::string& token_digest,
                                                             RevokeScope scope) {
  using Count = std::optional<std::int64_t>;
  if (scope == RevokeScope::self) {
    auto lease = pool_.lease();
    if (!lease) {
      return fail<Count>(lease.error());
    }
    auto gone = (*lease)->run("DELETE FROM tokens WHERE digest = $1", {token_digest});
    if (!gone) {
      return fail<Count>(gone.error());
    }
    // The digest is unique, so the count is 1 or, for an unknown token, turned into none.
    return gone->changed == 0 ? Count{} : Count{gone->changed};
  }
  // The account's row is locked first, so that revocations of one account take their turns
  // instead of each locking its own token and then waiting for the others' (a deadlock).
  return in_transaction<Count>([&](SqlConnection& connection) -> common::Result<Count> {
    // Read without a lock, just to learn which account to lock; it is checked again once the lock
    // is held.
    auto caller = connection.run("SELECT account_id FROM tokens WHERE digest = $1", {token_digest});
    if (!caller) {
      return fail<Count>(caller.error());
    }
    if (caller->rows.empty()) {
      // A successful result, so the transaction commits, having changed nothing.
      return Count{};
    }
    const std::int64_t account = number(caller->rows[0][0]);
    if (auto locked =
            connection.run("SELECT id FROM accounts WHERE id = $1" + dialect_.lock_rows, {account});
        !locked) {
      return fail<Count>(locked.error());
    }
    // A revocation that went first may have taken the caller's token.
    auto still = connection.run("SELECT 1 FROM tokens WHERE digest = $1", {token_digest});
    if (!still) {
      return fail<Count>(still.error());
    }
    if (still->rows.empty()) {
      return Count{};
    }
    // The caller's own token stays. If it was the account's only one the count is 0, which differs
    // from the none given for an unknown token.
    auto gone = connection.run("DELETE FROM tokens WHERE account_id = $1 AND digest <> $2",
                               {account, token_digest});
    if (!gone) {
      return fail<Count>(gone.error());
    }
    return Count{gone->changed};
  });
}

}  // namespace service
