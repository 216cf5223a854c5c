/*
 * Checks, from one table, which request targets are forwarded and what path the upstream then
 * gets, with nullopt for a refused target.
 */
#include "proxy/forwarded_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace service {
namespace {

TEST(ForwardedTarget, KeepsToV1AndEncodesWhatItDecoded) {
  // Each row holds the target, the upstream's base path and the result. Escaped letters count as
  // the letters (%61 is "a"), but %2F inside a name stays escaped, since a bare slash would split
  // it. Dot segments are refused, plain or escaped.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
      {"/api/agent/v1/messages", "", "/v1/messages"},
      {"/api/agent/v1/messages?beta=true", "/model", "/model/v1/messages?beta=true"},
      {"/%61%70%69/agent/v1/messages", "", "/v1/messages"},
      {"/api/%61gent/v1/m%65ssages", "/base/path", "/base/path/v1/messages"},
      {"/api/agent/v1/files/a%2Fb", "", "/v1/files/a%2Fb"},
      {"/api/agent/v1/files/a%20b", "", "/v1/files/a%20b"},
      {"/api/agent/v1/", "", "/v1/"},
      {"/api/agent/v1", "", std::nullopt},
      {"/api/agent/v2/messages", "", std::nullopt},
      {"/api/agent/v1/../v2/messages", "", std::nullopt},
      {"/api/agent/v1/%2e%2e/admin", "", std::nullopt},
      {"/api/agent/v1/%2E/messages", "", std::nullopt},
      {"/api%2Fagent/v1/messages", "", std::nullopt},
      {"/api/agent/v1/%zz", "", std::nullopt},
  };
  for (const auto& [target, upstream_path, expected] : cases) {
    EXPECT_EQ(forwarded_target(target, upstream_path), expected) << target;
  }
}

}  // namespace
}  // namespace service
