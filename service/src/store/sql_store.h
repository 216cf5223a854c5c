#pragma once

#include <functional>
#include <memory>

#include "pool.h"
#include "store/sql_connection.h"
#include "store/store.h"

namespace service {

// The store over either SQL backend: the same statements, through a pool of connections.
class SqlStore final : public Store {
 public:
  SqlStore(Pool<SqlConnection>::Open open, std::size_t connections, SqlDialect dialect);

  common::Result<Opening> open_sign_in(const std::string& id_digest, const std::string& client,
                                       Millis expires, Millis now, PendingLimits limits) override;
  common::Status forget_sign_ins(Millis expired_before) override;
  common::Result<SignIn> sign_in(const std::string& id_digest, Millis now) override;
  common::Result<WrongTry> count_wrong_passphrase(const std::string& id_digest,
                                                  Millis now) override;
  common::Result<CompleteOutcome> complete_sign_in(const std::string& id_digest,
                                                   const std::string& account,
                                                   const std::string& token_digest,
                                                   const std::string& sealed_token,
                                                   Millis now) override;
  common::Result<std::optional<std::string>> token_account(
      const std::string& token_digest) override;
  common::Result<std::optional<std::int64_t>> revoke(const std::string& token_digest,
                                                     RevokeScope scope) override;

 private:
  // Runs `work` in one write transaction, committed when it succeeds and rolled back when not;
  // again when it lost to a concurrent transaction, a few times at most.
  template <typename T>
  common::Result<T> in_transaction(const std::function<common::Result<T>(SqlConnection&)>& work);

  Pool<SqlConnection> pool_;
  SqlDialect dialect_;
};

}  // namespace service
