/*
 * Makes and protects the secrets of signing in, on top of libsodium. Tokens and sign-in ids pass
 * through one keyless hash whose personalisation names the purpose, which gives the digests that
 * are stored, the key that seals a token and the values that are compared. Sealed tokens and new
 * tokens leave as URL-safe base64 text, digests as hex. Changing a purpose string changes what it
 * derives, so digests and sealed tokens already stored would no longer match or open.
 */
#include "auth/secrets.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <vector>

namespace service {
namespace {

using Digest = std::array<unsigned char, 32>;

// BLAKE2b with a personalisation per purpose, so that one input never yields the same digest
// for two uses.
Digest personal_digest(std::string_view text, const char* purpose) {
  std::array<unsigned char, crypto_generichash_blake2b_PERSONALBYTES> personal{};
  // The field has a fixed 16 bytes: a shorter purpose is padded with zeros and a longer one is
  // cut, so purposes have to differ within their first 16 bytes.
  std::memcpy(personal.data(), purpose, std::min(std::strlen(purpose), personal.size()));
  Digest digest{};
  crypto_generichash_blake2b_salt_personal(digest.data(), digest.size(),
                                           reinterpret_cast<const unsigned char*>(text.data()),
                                           text.size(), nullptr, 0, nullptr, personal.data());
  return digest;
}

std::string to_hex(const Digest& digest) {
  // sodium_bin2hex also writes a terminating zero, so 32 bytes need room for 65 characters; the
  // last is dropped again.
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  hex.pop_back();
  return hex;
}

std::string to_base64(const unsigned char* bytes, std::size_t size) {
  // The encoded length includes the terminating zero: 32 bytes give 44, of which 43 remain after
  // the resize below.
  std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  // Base64 never decodes to more bytes than it has characters, so the text's own length is room
  // enough until the real size is known.
  std::vector<unsigned char> bytes(text.size());
  std::size_t size = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size,
                        nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

// A digest is handed to secretbox directly as its key, so the two sizes must agree.
static_assert(crypto_secretbox_KEYBYTES == std::tuple_size_v<Digest>);

}  // namespace

common::Status init_secrets() {
  // A second call returns 1, not an error, so only a negative result is a failure.
  if (sodium_init() < 0) {
    return common::Status::failure("libsodium could not start");
  }
  return common::success();
}

std::string new_token() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return to_base64(bytes.data(), bytes.size());
}

std::string token_digest(std::string_view token) {
  return to_hex(personal_digest(token, "kestul-token"));
}

std::string sign_in_digest(std::string_view sign_in_id) {
  return to_hex(personal_digest(sign_in_id, "kestul-sign-in"));
}

std::string seal_token(std::string_view token, std::string_view sign_in_id) {
  const Digest key = personal_digest(sign_in_id, "kestul-seal");
  // The layout is nonce, then authentication tag, then ciphertext as long as the token;
  // open_sealed_token takes it apart by the same offsets. A token of 43 characters seals to 24 +
  // 16 + 43 = 83 bytes.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    token.size());
  randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                        sealed.data(), key.data());
  return to_base64(sealed.data(), sealed.size());
}

std::optional<std::string> open_sealed_token(std::string_view sealed, std::string_view sign_in_id) {
  const auto bytes = from_base64(sealed);
  // Anything shorter than nonce and tag would make the unsigned subtractions below wrap around.
  if (!bytes || bytes->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  const Digest key = personal_digest(sign_in_id, "kestul-seal");
  const std::size_t box_size = bytes->size() - crypto_secretbox_NONCEBYTES;
  std::string token(box_size - crypto_secretbox_MACBYTES, '\0');
  // The tag is verified first, so a different sign-in id or altered bytes end here rather than
  // yield a garbled token.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(token.data()),
                                 bytes->data() + crypto_secretbox_NONCEBYTES, box_size,
                                 bytes->data(), key.data()) != 0) {
    return std::nullopt;
  }
  return token;
}

bool same_secret(std::string_view a, std::string_view b) {
  // Hashing brings both sides to 32 bytes, so secrets of unequal length can go through
  // sodium_memcmp, which takes a single length for both.
  const Digest left = personal_digest(a, "kestul-compare");
  const Digest right = personal_digest(b, "kestul-compare");
  return sodium_memcmp(left.data(), right.data(), left.size()) == 0;
}

}  // namespace service
