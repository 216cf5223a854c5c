// How the store runs a transaction again when it lost to a concurrent one. The real databases
// are tested through the service (tests/service/*.test.ts); here a connection plays the part of
// one that loses, which PostgreSQL does only under a race a test cannot time.
#include "store/sql_store.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace service {
namespace {

// Answers an "all-other" revocation: the caller's token and account are found, and the DELETE
// fails the first `losses` times, as lost to a concurrent transaction when `conflict` is set.
class LosingConnection final : public SqlConnection {
 public:
  LosingConnection(std::vector<std::string>& log, int losses, bool conflict)
      : log_(log), losses_(losses), conflict_(conflict) {}

  common::Result<SqlRows> run(const std::string& sql,
                              const std::vector<SqlParam>& /*params*/) override {
    log_.push_back(sql.substr(0, sql.find(' ')));
    if (sql.starts_with("DELETE") && losses_ > 0) {
      --losses_;
      failed_on_conflict_ = conflict_;
      return common::Result<SqlRows>::failure(conflict_ ? "deadlock detected" : "disk full");
    }
    if (sql.starts_with("DELETE")) {
      return SqlRows{.rows = {}, .changed = 2};
    }
    if (sql.starts_with("SELECT")) {
      return SqlRows{.rows = {{"7"}}};
    }
    return SqlRows{};
  }

  [[nodiscard]] bool usable() const override { return true; }
  [[nodiscard]] bool failed_on_conflict() const override { return failed_on_conflict_; }

 private:
  std::vector<std::string>& log_;
  int losses_;
  bool conflict_;
  bool failed_on_conflict_ = false;
};

struct Revoked {
  common::Result<std::optional<std::int64_t>> result;
  std::vector<std::string> log;
};

Revoked revoke_losing(int losses, bool conflict) {
  std::vector<std::string> log;
  SqlStore store(
      [&log, losses, conflict]() -> common::Result<std::unique_ptr<SqlConnection>> {
        return std::unique_ptr<SqlConnection>(
            std::make_unique<LosingConnection>(log, losses, conflict));
      },
      1, SqlDialect{.begin_write = "BEGIN", .lock_rows = " FOR UPDATE"});
  auto result = store.revoke("digest", RevokeScope::all_other);
  return {std::move(result), std::move(log)};
}

// The statements of `lost` tries rolled back, then of one committed when `committed`.
std::vector<std::string> tries(int lost, bool committed) {
  constexpr std::array<std::string_view, 5> kOneTry = {"BEGIN", "SELECT", "SELECT", "SELECT",
                                                       "DELETE"};
  std::vector<std::string> log;
  for (int index = 0; index < lost + (committed ? 1 : 0); ++index) {
    log.insert(log.end(), kOneTry.begin(), kOneTry.end());
    log.emplace_back(index < lost ? "ROLLBACK" : "COMMIT");
  }
  return log;
}

TEST(SqlStore, RunsATransactionThatLostToAConcurrentOneAgain) {
  const auto revoked = revoke_losing(2, true);
  ASSERT_TRUE(revoked.result) << revoked.result.error();
  EXPECT_EQ(*revoked.result, std::optional<std::int64_t>(2));
  EXPECT_EQ(revoked.log, tries(2, true));
}

TEST(SqlStore, GivesUpAfterThreeLosses) {
  const auto revoked = revoke_losing(3, true);
  ASSERT_FALSE(revoked.result);
  EXPECT_EQ(revoked.result.error(), "deadlock detected");
  EXPECT_EQ(revoked.log, tries(3, false));
}

TEST(SqlStore, DoesNotRunAgainAfterAnyOtherFailure) {
  const auto revoked = revoke_losing(1, false);
  ASSERT_FALSE(revoked.result);
  EXPECT_EQ(revoked.result.error(), "disk full");
  EXPECT_EQ(revoked.log, tries(1, false));
}

}  // namespace
}  // namespace service
