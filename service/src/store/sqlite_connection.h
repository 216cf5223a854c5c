#pragma once

#include <memory>
#include <string>

#include "store/sql_connection.h"

namespace service {

// Creates the SQLite file at `path` and its tables where they are missing, in WAL mode.
common::Status create_sqlite_tables(const std::string& path);

// Opens a connection to the SQLite file at `path`.
common::Result<std::unique_ptr<SqlConnection>> open_sqlite(const std::string& path);

}  // namespace service
