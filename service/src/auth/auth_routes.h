#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "http/request.h"
#include "http/router.h"
#include "store/store.h"

namespace service {

struct AuthSettings {
  Store& store;
  std::chrono::seconds sign_in_lifetime;
  // Pending sign-ins that one client network may hold at once.
  std::int64_t sign_ins_per_address;
  // What the sign-in page asks for besides the account's name; none: nothing.
  std::optional<std::string> passphrase;
};

// The desktop program's requests (open a sign-in, poll its status, revoke tokens) and the
// browser's sign-in pages.
void add_auth_routes(Router& router, const AuthSettings& settings);

// The live token's account, read from "Authorization: Bearer …" or "x-api-key"; none when
// neither holds a live token. Fails when the store does.
common::Result<std::optional<std::string>> caller_account(Store& store, const Request& request);

}  // namespace service
