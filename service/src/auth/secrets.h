#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace service {

// Starts libsodium; the service calls it once before anything else here.
common::Status init_secrets();

// A fresh account token: 32 random bytes, as URL-safe base64 without padding.
std::string new_token();

// What the database keeps of an account token: its BLAKE2b digest, in hex.
std::string token_digest(std::string_view token);

// What the database keeps of a sign-in id: its digest under another personalisation, so
// neither the id nor the key that seals the sign-in's token can be read from it.
std::string sign_in_digest(std::string_view sign_in_id);

// A completed sign-in keeps its token until the desktop has polled for it, sealed with a key
// derived from the sign-in id that only the desktop and the browser know.
std::string seal_token(std::string_view token, std::string_view sign_in_id);
std::optional<std::string> open_sealed_token(std::string_view sealed, std::string_view sign_in_id);

// Whether two secrets are equal, in time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace service
