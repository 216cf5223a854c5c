#pragma once

#include <memory>
#include <string>

#include "store/store.h"

namespace service {

// The store the database setting names: PostgreSQL for a connection string, else a SQLite
// file. `connections` bounds the connections open at once.
common::Result<std::unique_ptr<Store>> open_store(const std::string& database,
                                                  std::size_t connections);

}  // namespace service
