/*
 * Runs SQL on a SQLite file and prepares that file for use. create_sqlite_tables goes first: it
 * makes the file private, creates the tables, adds the later columns and then the indexes over
 * them. open_sqlite then gives further connections, which apply their own settings but leave the
 * schema alone. A SqliteConnection keeps its prepared statements, and each run resets one, binds
 * the parameters, steps through the rows and copies them out as text.
 */
#include "store/sqlite_connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "store/sql_transaction.h"

namespace service {
namespace {

// The handle has to be closed after a failed open too, so it is wrapped before the outcome is
// tested.
struct CloseDatabase {
  void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Per connection: every commit is on disk before it returns, so a killed service loses nothing
// it answered for.
constexpr const char* kConnectionSettings = R"sql(
PRAGMA synchronous = FULL;
PRAGMA foreign_keys = ON;
)sql";

// WAL mode is recorded in the file, so setting it here serves the connections opened later. Each
// statement commits by itself; after a stop halfway, IF NOT EXISTS lets the next start finish the
// rest.
constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts (id),
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS tokens_by_account ON tokens (account_id);
CREATE TABLE IF NOT EXISTS sign_ins (
  id_digest TEXT PRIMARY KEY,
  expires_at INTEGER NOT NULL,
  sealed_token TEXT);
CREATE INDEX IF NOT EXISTS sign_ins_by_expiry ON sign_ins (expires_at);
-- Counting the pending ones reads this index alone: it holds every column the count names.
CREATE INDEX IF NOT EXISTS pending_sign_ins ON sign_ins (expires_at, sealed_token)
  WHERE sealed_token IS NULL;
)sql";

// Added later: tables made before gain them, in one transaction so that two services starting
// on one file do not both add one.
constexpr const char* kFindColumn = "SELECT 1 FROM pragma_table_info('sign_ins') WHERE name = $1";
// SQLite's ADD COLUMN has no IF NOT EXISTS, so each name is looked up first. The default lets a
// NOT NULL column join a table that already has rows.
constexpr std::array<std::pair<const char*, const char*>, 2> kAddedColumns = {{
    {"wrong_passphrases",
     "ALTER TABLE sign_ins ADD COLUMN wrong_passphrases INTEGER NOT NULL DEFAULT 0"},
    {"client", "ALTER TABLE sign_ins ADD COLUMN client TEXT"},
}};

// Over the columns added later, so made once they are there.
constexpr const char* kLaterIndexes = R"sql(
CREATE INDEX IF NOT EXISTS pending_sign_ins_by_client ON sign_ins (client, expires_at)
  WHERE sealed_token IS NULL;
)sql";

// How long a connection waits for another one's write to end before giving up.
constexpr int kBusyTimeoutMs = 10000;

// sqlite3_exec runs the statements in turn and stops at the first failure, leaving the earlier
// ones in effect unless a transaction is open.
common::Status run_script(sqlite3* database, const char* script) {
  char* problem = nullptr;
  if (sqlite3_exec(database, script, nullptr, nullptr, &problem) != SQLITE_OK) {
    // SQLite allocated the message, so it is copied before being freed. Freeing a null pointer
    // does nothing.
    std::string text = problem != nullptr ? problem : sqlite3_errmsg(database);
    sqlite3_free(problem);
    return common::Status::failure(text);
  }
  return common::success();
}

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(Database database) : database_(std::move(database)) {}

  common::Result<SqlRows> run(const std::string& sql,
                              const std::vector<SqlParam>& params) override {
    auto prepared = statement(sql);
    if (!prepared) {
      return common::Result<SqlRows>::failure(prepared.error());
    }
    sqlite3_stmt* statement = *prepared;
    // A kept statement still carries its last use. Binding fails on one that was not reset, and a
    // reset alone keeps the old values, hence both calls.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (int index = 0; index < static_cast<int>(params.size()); ++index) {
      const auto& param = params[static_cast<std::size_t>(index)];
      // SQLite counts parameters from 1, so params[0] fills $1. SQLITE_TRANSIENT makes it copy the
      // text, as the binding stays in the kept statement after the caller's string is gone.
      const int bound =
          std::holds_alternative<std::int64_t>(param)
              ? sqlite3_bind_int64(statement, index + 1, std::get<std::int64_t>(param))
              : sqlite3_bind_text(statement, index + 1, std::get<std::string>(param).data(),
                                  static_cast<int>(std::get<std::string>(param).size()),
                                  SQLITE_TRANSIENT);
      if (bound != SQLITE_OK) {
        return failure();
      }
    }
    SqlRows rows;
    const int columns = sqlite3_column_count(statement);
    // The first step already executes the statement, so an INSERT does its work here and goes
    // straight to SQLITE_DONE.
    for (int step = sqlite3_step(statement); step != SQLITE_DONE; step = sqlite3_step(statement)) {
      if (step != SQLITE_ROW) {
        // The message is taken before the reset, as a later call on the database may replace it.
        // The reset ends the statement, so that it does not stay active in the transaction.
        auto failed = failure();
        sqlite3_reset(statement);
        return failed;
      }
      SqlRow& row = rows.rows.emplace_back();
      for (int column = 0; column < columns; ++column) {
        // Integers are converted to text, so 42 reads as "42", as from PostgreSQL. NULL gives a
        // null pointer. The text lasts only until the next step, hence the copy.
        const auto* text = sqlite3_column_text(statement, column);
        row.push_back(text == nullptr
                          ? std::nullopt
                          : std::optional<std::string>(reinterpret_cast<const char*>(text)));
      }
    }
    // SQLite keeps this count from the latest INSERT, UPDATE or DELETE, so after a SELECT or BEGIN
    // it still shows the earlier one and means nothing.
    rows.changed = sqlite3_changes64(database_.get());
    sqlite3_reset(statement);
    return rows;
  }

  // The database is a file opened in this process, with no server link that could drop.
  [[nodiscard]] bool usable() const override { return true; }
  // Writers take the database's lock when they begin (BEGIN IMMEDIATE) and wait for it, so no
  // transaction fails halfway on another one.
  [[nodiscard]] bool failed_on_conflict() const override { return false; }

 private:
  // Statements are prepared once per connection and kept.
  common::Result<sqlite3_stmt*> statement(const std::string& sql) {
    // The map owns the statement and the caller borrows the pointer. Entries are never erased, so
    // it stays valid as long as the connection.
    if (const auto found = statements_.find(sql); found != statements_.end()) {
      return found->second.get();
    }
    sqlite3_stmt* prepared = nullptr;
    // The length includes the closing zero byte, which spares SQLite a copy of the text. The flag
    // tells it that the statement will be kept for long.
    if (sqlite3_prepare_v3(database_.get(), sql.c_str(), static_cast<int>(sql.size() + 1),
                           SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
      return common::Result<sqlite3_stmt*>::failure(std::string("sqlite: ") +
                                                    sqlite3_errmsg(database_.get()));
    }
    return statements_.emplace(sql, Statement(prepared)).first->second.get();
  }

  // Reads the connection's latest error, so it has to be called straight after the call that
  // failed.
  [[nodiscard]] common::Result<SqlRows> failure() const {
    return common::Result<SqlRows>::failure(std::string("sqlite: ") +
                                            sqlite3_errmsg(database_.get()));
  }

  // Declared first so that the statements are finalised before the database closes.
  Database database_;
  std::map<std::string, Statement> statements_;
};

}  // namespace

namespace {

common::Result<Database> connect(const std::string& path) {
  sqlite3* raw = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use one at
  // the same time.
  const int opened =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // A failed open usually still gives a handle, which holds the message and needs closing. It is
  // null when memory ran out, and then the error code supplies the text.
  Database database(raw);
  if (opened != SQLITE_OK) {
    return common::Result<Database>::failure(
        "cannot open " + path + ": " +
        (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
  }
  // Set before the first statement, so that the settings below already wait for a lock instead of
  // failing at once.
  sqlite3_busy_timeout(database.get(), kBusyTimeoutMs);
  if (auto set = run_script(database.get(), kConnectionSettings); !set) {
    return common::Result<Database>::failure("cannot open " + path + ": " + set.error());
  }
  return database;
}

// The file and the -wal and -shm files beside it, which SQLite makes with the file's own mode,
// hold the accounts: only the service's user may read them. A file that exists keeps its mode.
common::Status create_private_file(const std::string& path) {
  // The mode applies only if this call creates the file, which is why it comes before SQLite's own
  // open. SQLite takes the empty file for a new database.
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (file < 0) {
    return common::Status::failure("cannot open " + path + ": " + std::strerror(errno));
  }
  ::close(file);
  return common::success();
}

// The write lock is taken before the columns are looked up. A second service waits for it and then
// finds them, where a plain BEGIN would let both see them missing.
common::Status add_missing_columns(SqlConnection& connection) {
  return run_transaction<common::Done>(
      connection, "BEGIN IMMEDIATE", [](SqlConnection& within) -> common::Status {
        for (const auto& [name, add] : kAddedColumns) {
          auto found = within.run(kFindColumn, {std::string(name)});
          if (!found) {
            return common::Status::failure(found.error());
          }
          if (!found->rows.empty()) {
            continue;
          }
          if (auto added = within.run(add, {}); !added) {
            // The failure rolls back the whole transaction, so a column added in an earlier round
            // goes too.
            return common::Status::failure(added.error());
          }
        }
        return common::success();
      });
}

}  // namespace

common::Status create_sqlite_tables(const std::string& path) {
  if (auto created = create_private_file(path); !created) {
    return created;
  }
  auto database = connect(path);
  if (!database) {
    return common::Status::failure(database.error());
  }
  if (auto created = run_script(database->get(), kSchema); !created) {
    return common::Status::failure("cannot prepare " + path + ": " + created.error());
  }
  // Taken before the move empties the holder. The connection below owns the handle until the
  // function returns, so the pointer is still good for the last script.
  sqlite3* raw = database->get();
  // run_transaction works on a SqlConnection, so the bare handle is wrapped for the column step.
  SqliteConnection connection(std::move(*database));
  if (auto added = add_missing_columns(connection); !added) {
    return common::Status::failure("cannot prepare " + path + ": " + added.error());
  }
  if (auto indexed = run_script(raw, kLaterIndexes); !indexed) {
    return common::Status::failure("cannot prepare " + path + ": " + indexed.error());
  }
  return common::success();
}

// Expects create_sqlite_tables to have run on the path: this neither creates tables nor sets the
// file's mode.
common::Result<std::unique_ptr<SqlConnection>> open_sqlite(const std::string& path) {
  auto database = connect(path);
  if (!database) {
    return common::Result<std::unique_ptr<SqlConnection>>::failure(database.error());
  }
  return std::unique_ptr<SqlConnection>(std::make_unique<SqliteConnection>(std::move(*database)));
}

}  // namespace service
