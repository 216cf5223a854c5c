/*
 * Creates the tables over a connection of their own and builds the pooled store only when that
 * worked, so the store's connections find the tables in place.
 */
#include "store/open_store.h"

#include "store/postgres_connection.h"
#include "store/sql_store.h"
#include "store/sqlite_connection.h"

namespace service {

common::Result<std::unique_ptr<Store>> open_store(const std::string& database,
                                                  std::size_t connections) {
  using Opened = common::Result<std::unique_ptr<Store>>;
  if (is_postgres_conninfo(database)) {
    if (auto created = create_postgres_tables(database); !created) {
      return Opened::failure(created.error());
    }
    // The lambda copies the string, as it outlives this call. FOR UPDATE locks just the rows read;
    // SQLite has no such clause, so BEGIN IMMEDIATE takes its write lock at the start instead.
    return std::unique_ptr<Store>(
        std::make_unique<SqlStore>([database] { return open_postgres(database); }, connections,
                                   SqlDialect{.begin_write = "BEGIN", .lock_rows = " FOR UPDATE"}));
  }
  if (auto created = create_sqlite_tables(database); !created) {
    return Opened::failure(created.error());
  }
  return std::unique_ptr<Store>(
      std::make_unique<SqlStore>([database] { return open_sqlite(database); }, connections,
                                 SqlDialect{.begin_write = "BEGIN IMMEDIATE", .lock_rows = ""}));
}

}  // namespace service
