/*
 * Reads minisign public keys and checks minisign signatures, both given as base64 of the whole
 * file. read_file undoes that outer layer and splits the lines; decode_base64 then unpacks the
 * inner base64 of single lines to an exact size, so the fixed offsets used afterwards stay in
 * bounds. verify_minisign checks two signatures with the same key: one over the data, one over the
 * first signature and the trusted comment. The comment's text is returned only when both match.
 */
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace shell {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kKeyAlgorithm = "Ed";
// The two spellings differ only in case: "Ed" signs the data itself, "ED" its BLAKE2b hash.
constexpr std::string_view kPlainAlgorithm = "Ed";
constexpr std::string_view kHashedAlgorithm = "ED";
constexpr std::size_t kAlgorithmSize = 2;
constexpr std::size_t kKeyIdSize = 8;

Status ready() {
  // sodium_init may be called again and then returns 1, so only a negative result is a failure.
  // read_file calls this first, which puts it ahead of the other libsodium calls on both public
  // paths.
  if (sodium_init() < 0) {
    return Status::failure("libsodium cannot start");
  }
  return success();
}

// Strict base64 (the original alphabet with padding) of exactly `size` bytes.
Result<std::vector<unsigned char>> decode_base64(std::string_view text, std::size_t size,
                                                 const std::string& what) {
  // A `size` of zero accepts any length. Four characters decode to at most three bytes, so a
  // buffer as long as the text is enough; it is cut to the true length at the end.
  std::vector<unsigned char> bytes(std::max<std::size_t>(size, text.size()));
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, libsodium refuses text that holds a line
  // break or goes on after the base64.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      (size != 0 && length != size)) {
    return Result<std::vector<unsigned char>>::failure(
        what + " is not valid base64 of " +
        (size != 0 ? std::to_string(size) + " bytes" : std::string("text")));
  }
  bytes.resize(length);
  return bytes;
}

// The lines of a minisign file given as base64 text: `count` lines, the first an untrusted
// comment, each without its line feed or carriage return.
Result<std::vector<std::string>> read_file(std::string_view file_base64, std::size_t count,
                                           const std::string& what) {
  using Lines = Result<std::vector<std::string>>;
  if (Status started = ready(); !started) {
    return Lines::failure(started.error());
  }
  const Result<std::vector<unsigned char>> file = decode_base64(file_base64, 0, what);
  if (!file) {
    return Lines::failure(file.error());
  }
  std::vector<std::string> lines;
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  while (!text.empty()) {
    // The last line may lack its line feed: the search then finds nothing and the line runs to the
    // end of the text. "a\r\nb" and "a\r\nb\n" both give "a" and "b", while a further empty line
    // would count.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  // The count is compared first, so `front` is not reached without lines; callers ask for 2 or 4.
  if (lines.size() != count || !lines.front().starts_with(kUntrustedPrefix)) {
    return Lines::failure(what + " does not have the " + std::to_string(count) +
                          " lines of a minisign file, the first an untrusted comment");
  }
  return lines;
}

// As minisign writes key ids: the eight bytes as one little-endian number, in hex.
std::string key_id_text(const unsigned char* id) {
  unsigned long long number = 0;
  // Starts from the last byte, the most significant one. The bytes 01 02 followed by six zeros
  // make the number 0x201 and the text "201", as leading zeros are not written. Eight bytes need
  // at most 16 digits, and the array has one more place for the terminator.
  for (std::size_t i = kKeyIdSize; i > 0; --i) {
    number = (number << 8U) | id[i - 1];
  }
  std::array<char, 2 * kKeyIdSize + 1> digits{};
  std::snprintf(digits.data(), digits.size(), "%llX", number);
  return digits.data();
}

std::string_view algorithm_of(const std::vector<unsigned char>& bytes) {
  // The view points into `bytes`, which must outlive it and hold at least two bytes; both callers
  // pass data whose size decode_base64 has checked.
  return {reinterpret_cast<const char*>(bytes.data()), kAlgorithmSize};
}

}  // namespace

Result<MinisignKey> read_minisign_key(std::string_view key_file_base64) {
  using Read = Result<MinisignKey>;
  const Result<std::vector<std::string>> lines = read_file(key_file_base64, 2, "the public key");
  if (!lines) {
    return Read::failure(lines.error());
  }
  MinisignKey key;
  // The key's line packs the algorithm, the key id and the key itself, one after the other.
  const Result<std::vector<unsigned char>> packed = decode_base64(
      (*lines)[1], kAlgorithmSize + key.id.size() + key.public_key.size(), "the public key's key");
  if (!packed) {
    return Read::failure(packed.error());
  }
  if (algorithm_of(*packed) != kKeyAlgorithm) {
    return Read::failure("the public key is not an Ed25519 key");
  }
  const auto* at = packed->data() + kAlgorithmSize;
  std::copy_n(at, key.id.size(), key.id.begin());
  std::copy_n(at + key.id.size(), key.public_key.size(), key.public_key.begin());
  return key;
}

Result<std::string> verify_minisign(std::span<const unsigned char> data,
                                    std::string_view signature_file_base64,
                                    const MinisignKey& key) {
  using Verified = Result<std::string>;
  const Result<std::vector<std::string>> lines =
      read_file(signature_file_base64, 4, "the signature");
  if (!lines) {
    return Verified::failure(lines.error());
  }
  const std::string& trusted_line = (*lines)[2];
  // Checked here so that cutting off the prefix further down leaves exactly the comment's text.
  if (!trusted_line.starts_with(kTrustedPrefix)) {
    return Verified::failure("the signature's third line is not a trusted comment");
  }
  // The algorithm, the key id and the signature: 2 + 8 + 64 = 74 bytes.
  const Result<std::vector<unsigned char>> packed = decode_base64(
      (*lines)[1], kAlgorithmSize + kKeyIdSize + crypto_sign_BYTES, "the signature's signature");
  if (!packed) {
    return Verified::failure(packed.error());
  }
  const Result<std::vector<unsigned char>> global =
      decode_base64((*lines)[3], crypto_sign_BYTES, "the signature's global signature");
  if (!global) {
    return Verified::failure(global.error());
  }

  const unsigned char* id = packed->data() + kAlgorithmSize;
  // The id proves nothing, as neither signature covers it; comparing it gives a clearer message
  // when another key was used. The checks below decide.
  if (!std::equal(key.id.begin(), key.id.end(), id)) {
    return Verified::failure("the signature was made with key " + key_id_text(id) +
                             ", not with the update key " + key_id_text(key.id.data()));
  }
  const unsigned char* signature = id + kKeyIdSize;
  const std::string_view algorithm = algorithm_of(*packed);
  // Declared outside the branch because `signed_bytes` may point into it until the check. minisign
  // uses the longest BLAKE2b hash, 64 bytes; a shorter one would not match.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  std::span<const unsigned char> signed_bytes = data;
  if (algorithm == kHashedAlgorithm) {
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    signed_bytes = hash;
  } else if (algorithm != kPlainAlgorithm) {
    return Verified::failure("the signature's algorithm \"" + std::string(algorithm) +
                             "\" is not one of minisign's");
  }
  if (crypto_sign_verify_detached(signature, signed_bytes.data(), signed_bytes.size(),
                                  key.public_key.data()) != 0) {
    return Verified::failure("the signature does not match the archive");
  }

  // The global signature covers the signature and the trusted comment together.
  std::string trusted(trusted_line.substr(kTrustedPrefix.size()));
  // Only the 64 bytes of the signature go in, without the algorithm and key id before them, then
  // the comment without its prefix: a comment of 20 bytes makes 84. This ties the comment to this
  // one signature, so it cannot be moved to another.
  std::vector<unsigned char> covered(signature, signature + crypto_sign_BYTES);
  covered.insert(covered.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(),
                                  key.public_key.data()) != 0) {
    return Verified::failure("the signature's trusted comment does not match its global signature");
  }
  return trusted;
}

}  // namespace shell
