/*
 * Runs SQL over libpq: create_postgres_tables opens a connection just for the schema, while
 * open_postgres wraps one in a PostgresConnection that stays open. There, run prepares a statement
 * on its first use, sends the parameters as text and copies the result into strings. libpq's
 * objects sit in unique_ptrs, so the early returns free them too. A failed statement also leaves a
 * note of whether a concurrent transaction caused it, which the caller reads to decide on another
 * attempt.
 */
#include "store/postgres_connection.h"

#include <libpq-fe.h>

#include <map>
#include <string_view>

namespace service {
namespace {

struct FinishConnection {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ClearResult {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, FinishConnection>;
using ResultHolder = std::unique_ptr<PGresult, ClearResult>;

// One query string runs as one transaction: the lock is held until the tables are committed, so
// that an instance starting at the same time waits for them and then finds them.
constexpr const char* kSchema = R"sql(
SELECT pg_advisory_xact_lock(7257001);
CREATE TABLE IF NOT EXISTS accounts (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts (id),
  created_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS tokens_by_account ON tokens (account_id);
CREATE TABLE IF NOT EXISTS sign_ins (
  id_digest TEXT PRIMARY KEY,
  expires_at BIGINT NOT NULL,
  sealed_token TEXT);
CREATE INDEX IF NOT EXISTS sign_ins_by_expiry ON sign_ins (expires_at);
-- Added later: tables made before gain them.
ALTER TABLE sign_ins ADD COLUMN IF NOT EXISTS wrong_passphrases INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sign_ins ADD COLUMN IF NOT EXISTS client TEXT;
CREATE INDEX IF NOT EXISTS pending_sign_ins_by_client ON sign_ins (client, expires_at)
  WHERE sealed_token IS NULL;
-- Counting the pending ones reads this index alone: it holds every column the count names.
CREATE INDEX IF NOT EXISTS pending_sign_ins ON sign_ins (expires_at, sealed_token)
  WHERE sealed_token IS NULL;
)sql";

// SQLSTATEs of a transaction that lost to a concurrent one.
constexpr std::string_view kDeadlockDetected = "40P01";
constexpr std::string_view kSerializationFailure = "40001";

// libpq keeps only the latest message of a connection, so this must run before the next call on
// it. The message ends in a newline, which is cut.
std::string problem_of(PGconn* connection) {
  std::string text = PQerrorMessage(connection);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return "postgresql: " + text;
}

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(Connection connection) : connection_(std::move(connection)) {}

  common::Result<SqlRows> run(const std::string& sql,
                              const std::vector<SqlParam>& params) override {
    auto name = prepared(sql, params.size());
    if (!name) {
      return common::Result<SqlRows>::failure(name.error());
    }
    // The strings must stay in place until the statement has run, as the array below points into
    // them. Numbers go as decimal text, so 42 is sent as "42".
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const auto& param : params) {
      texts.push_back(std::holds_alternative<std::int64_t>(param)
                          ? std::to_string(std::get<std::int64_t>(param))
                          : std::get<std::string>(param));
    }
    std::vector<const char*> values;
    values.reserve(texts.size());
    for (const auto& text : texts) {
      values.push_back(text.c_str());
    }
    // The null lengths and formats mean that each value is text ended by a zero byte, and the last
    // 0 asks for text results as well.
    ResultHolder result(PQexecPrepared(connection_.get(), name->c_str(),
                                       static_cast<int>(values.size()), values.data(), nullptr,
                                       nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    // A SELECT ends with PGRES_TUPLES_OK even when it finds no rows; a statement that returns
    // none, such as BEGIN, ends with PGRES_COMMAND_OK.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
      // There is no SQLSTATE when the failure did not come from the server, as with a lost
      // connection; that counts as no conflict.
      failed_on_conflict_ = state != nullptr && (std::string_view(state) == kDeadlockDetected ||
                                                 std::string_view(state) == kSerializationFailure);
      return common::Result<SqlRows>::failure(problem_of(connection_.get()));
    }
    SqlRows rows;
    const int columns = PQnfields(result.get());
    for (int index = 0; index < PQntuples(result.get()); ++index) {
      SqlRow& row = rows.rows.emplace_back();
      for (int column = 0; column < columns; ++column) {
        // PQgetvalue gives an empty string for NULL too, so PQgetisnull has to tell them apart.
        // The value belongs to the result and is copied before that is cleared.
        row.push_back(PQgetisnull(result.get(), index, column) != 0
                          ? std::nullopt
                          : std::optional<std::string>(PQgetvalue(result.get(), index, column)));
      }
    }
    const std::string changed = PQcmdTuples(result.get());
    // PQcmdTuples gives an empty text for statements such as BEGIN, on which stoll would throw.
    rows.changed = changed.empty() ? 0 : std::stoll(changed);
    return rows;
  }

  [[nodiscard]] bool usable() const override {
    return PQstatus(connection_.get()) == CONNECTION_OK;
  }

  [[nodiscard]] bool failed_on_conflict() const override { return failed_on_conflict_; }

 private:
  // Each statement is prepared once per connection, under a name of its own.
  common::Result<std::string> prepared(const std::string& sql, std::size_t param_count) {
    if (const auto found = names_.find(sql); found != names_.end()) {
      return found->second;
    }
    // Names follow the number of statements kept, so the third distinct one is "s2". Entries are
    // never removed, so no name comes twice.
    std::string name = "s" + std::to_string(names_.size());
    ResultHolder result(PQprepare(connection_.get(), name.c_str(), sql.c_str(),
                                  static_cast<int>(param_count), nullptr));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
      // Clears what an earlier conflict left, or this failure would look worth another attempt.
      failed_on_conflict_ = false;
      return common::Result<std::string>::failure(problem_of(connection_.get()));
    }
    // Kept only after the server accepted it, so a failed statement is prepared afresh next time.
    // Prepared statements outlive a rollback, so the map stays true after one.
    names_.emplace(sql, name);
    return name;
  }

  Connection connection_;
  std::map<std::string, std::string> names_;
  // A successful run leaves this as it is: run_transaction sends ROLLBACK after a failure, and the
  // caller asks about the conflict only after that.
  bool failed_on_conflict_ = false;
};

}  // namespace

bool is_postgres_conninfo(const std::string& database) {
  // Besides the two URL forms, libpq takes "key=value" pairs such as "host=db dbname=app". Any '='
  // therefore selects PostgreSQL, also one in a file path.
  return database.starts_with("postgresql://") || database.starts_with("postgres://") ||
         database.find('=') != std::string::npos;
}

namespace {

common::Result<Connection> connect(const std::string& conninfo) {
  // A null pointer means that memory ran out. Other failures still give an object, which holds the
  // message and has to be finished.
  Connection connection(PQconnectdb(conninfo.c_str()));
  if (!connection) {
    return common::Result<Connection>::failure("postgresql: out of memory");
  }
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    return common::Result<Connection>::failure(problem_of(connection.get()));
  }
  return connection;
}

}  // namespace

common::Status create_postgres_tables(const std::string& conninfo) {
  auto connection = connect(conninfo);
  if (!connection) {
    return common::Status::failure(connection.error());
  }
  // PQexec stops at the first statement that fails and otherwise returns the last one's result.
  // The script ends in CREATE INDEX, hence PGRES_COMMAND_OK although it starts with a SELECT.
  ResultHolder result(PQexec(connection->get(), kSchema));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    return common::Status::failure(problem_of(connection->get()));
  }
  return common::success();
}

common::Result<std::unique_ptr<SqlConnection>> open_postgres(const std::string& conninfo) {
  auto connection = connect(conninfo);
  if (!connection) {
    return common::Result<std::unique_ptr<SqlConnection>>::failure(connection.error());
  }
  return std::unique_ptr<SqlConnection>(
      std::make_unique<PostgresConnection>(std::move(*connection)));
}

}  // namespace service
