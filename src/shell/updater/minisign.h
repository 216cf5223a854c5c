#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

// A minisign public key: its key id and its Ed25519 public key.
struct MinisignKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> public_key{};
};

// Reads a key given as the base64 text of a minisign public key file (its two lines, the
// untrusted comment and the key).
Result<MinisignKey> read_minisign_key(std::string_view key_file_base64);

// Checks a minisign signature of `data`, given as the base64 text of the signature file (its
// four lines): made with `key`, over the data itself ("Ed") or over its BLAKE2b-512 hash
// ("ED"), with the global signature over the signature and the trusted comment. The trusted
// comment when everything holds.
Result<std::string> verify_minisign(std::span<const unsigned char> data,
                                    std::string_view signature_file_base64, const MinisignKey& key);

}  // namespace shell
