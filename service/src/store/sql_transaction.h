#pragma once

#include <functional>
#include <string>

#include "store/sql_connection.h"

namespace service {

// Runs `work` in one transaction that `begin` starts: committed when `work` succeeds, rolled
// back when it or the commit fails.
template <typename T>
common::Result<T> run_transaction(SqlConnection& connection, const std::string& begin,
                                  const std::function<common::Result<T>(SqlConnection&)>& work) {
  if (auto begun = connection.run(begin, {}); !begun) {
    return common::Result<T>::failure(begun.error());
  }
  auto result = work(connection);
  if (!result) {
    (void)connection.run("ROLLBACK", {});
    return result;
  }
  if (auto committed = connection.run("COMMIT", {}); !committed) {
    (void)connection.run("ROLLBACK", {});
    return common::Result<T>::failure(committed.error());
  }
  return result;
}

}  // namespace service
