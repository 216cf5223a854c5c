#pragma once

#include <memory>
#include <string>

#include "store/sql_connection.h"

namespace service {

// Creates the tables where they are missing, under a lock, as several instances of the service
// may start at once on one database.
common::Status create_postgres_tables(const std::string& conninfo);

// Opens a connection to PostgreSQL by a libpq connection string.
common::Result<std::unique_ptr<SqlConnection>> open_postgres(const std::string& conninfo);

// Whether a database setting names PostgreSQL rather than a SQLite file.
bool is_postgres_conninfo(const std::string& database);

}  // namespace service
