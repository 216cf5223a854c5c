#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"

namespace service {

using SqlParam = std::variant<std::string, std::int64_t>;
using SqlRow = std::vector<std::optional<std::string>>;

struct SqlRows {
  std::vector<SqlRow> rows;
  std::int64_t changed = 0;  // rows that an INSERT, UPDATE or DELETE touched
};

// One connection of a SQL backend. Statements name their parameters $1, $2, … in the order
// of their first use, which both SQLite and PostgreSQL read as positions.
class SqlConnection {
 public:
  SqlConnection() = default;
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;
  virtual ~SqlConnection() = default;

  virtual common::Result<SqlRows> run(const std::string& sql,
                                      const std::vector<SqlParam>& params) = 0;
  // False once the connection is broken; the pool then drops it.
  [[nodiscard]] virtual bool usable() const = 0;
  // Whether the last statement that failed lost to a concurrent transaction (a deadlock or a
  // serialization failure), so that running its transaction again may succeed.
  [[nodiscard]] virtual bool failed_on_conflict() const = 0;
};

// What differs between the backends in the statements the store runs.
struct SqlDialect {
  std::string begin_write;  // starts a transaction that will write
  std::string lock_rows;    // appended to a SELECT whose rows the transaction will change
};

}  // namespace service
