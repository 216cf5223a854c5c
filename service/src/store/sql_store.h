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

  shell::Result<OpenOutcome> open_sign_in(const std::string& id_digest, Millis expires, Millis now,
                                          std::int64_t max_pending) override;
  shell::Status forget_sign_ins(Millis expired_before) override;
  shell::Result<SignIn> sign_in(const std::string& id_digest, Millis now) override;
  shell::Result<WrongTry> count_wrong_passphrase(const std::string& id_digest, Millis now) override;
  shell::Result<CompleteOutcome> complete_sign_in(const std::string& id_digest,
                                                  const std::string& account,
                                                  const std::string& token_digest,
                                                  const std::string& sealed_token,
                                                  Millis now) override;
  shell::Result<std::optional<std::string>> token_account(const std::string& token_digest) override;
  shell::Result<std::optional<std::int64_t>> revoke(const std::string& token_digest,
                                                    RevokeScope scope) override;

 private:
  // Runs `work` in one write transaction, committed when it succeeds and rolled back when not;
  // again when it lost to a concurrent transaction, a few times at most.
  template <typename T>
  shell::Result<T> in_transaction(const std::function<shell::Result<T>(SqlConnection&)>& work);

  Pool<SqlConnection> pool_;
  SqlDialect dialect_;
};

}  // namespace service
