/*
 * Signs a data file with the minisign program and checks which signatures verify_minisign accepts,
 * and with which error it refuses the others. Signatures and keys travel as base64 text of whole
 * minisign files, so the helpers decode them, change single lines and encode them again. The
 * fixture holds two key pairs, but its verify method always checks against the first, which makes
 * the second a foreign key. Most checks run for both the legacy and the hashed kind of signature.
 */
#include "shell/updater/minisign.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "release_kit.h"

namespace shell {
namespace {

using updater_test::base64;
using updater_test::KeyPair;
using updater_test::make_key_pair;
using updater_test::sign;
using updater_test::write_bytes;

std::string unbase64(const std::string& text) {
  gsize length = 0;
  const UniqueChars bytes(reinterpret_cast<char*>(g_base64_decode(text.c_str(), &length)));
  // The explicit length keeps zero bytes, which packed keys and signatures can contain.
  return {bytes.get(), length};
}

// Line feeds are dropped and a final one adds no empty line, so a minisign signature file gives
// exactly four elements. A carriage return would stay in its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// A signature file changed line by line, given and returned as base64 text.
std::string edited(const std::string& signature,
                   const std::function<void(std::vector<std::string>&)>& edit) {
  std::vector<std::string> lines = lines_of(unbase64(signature));
  edit(lines);
  return base64(joined(lines));
}

// The temporary directory is declared first because both key pairs and the data path are made from
// it. The constructor's body then writes the data file, once all members exist.
class Minisign : public testing::Test {
 protected:
  Minisign() { write_bytes(data_file_, data_); }

  // The data is passed in separately from the file that was signed, so a test can alter it without
  // signing again.
  [[nodiscard]] Result<std::string> verify(const std::string& signature,
                                           const std::string& data) const {
    const Result<MinisignKey> key = read_minisign_key(key_.public_key);
    EXPECT_TRUE(key.ok()) << key.error();
    return verify_minisign(
        std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size()), signature,
        *key);
  }

  host_test::TempDir dir_;
  KeyPair key_ = make_key_pair(dir_.path() / "key");
  KeyPair other_key_ = make_key_pair(dir_.path() / "other");
  std::string data_ = "the archive's bytes\n" + std::string(100000, 'x');
  std::filesystem::path data_file_ = dir_.path() / "data";
};

TEST_F(Minisign, AcceptsPlainAndHashedSignaturesAndGivesTheTrustedComment) {
  for (const bool legacy : {true, false}) {
    const std::string signature = sign(key_, data_file_, "version:1.2.3\tfile:data", legacy);
    // The prefix "untrusted comment: " is 19 characters long.
    EXPECT_EQ(unbase64(signature).substr(0, 19), "untrusted comment: ");
    const Result<std::string> comment = verify(signature, data_);
    ASSERT_TRUE(comment.ok()) << (legacy ? "Ed: " : "ED: ") << comment.error();
    EXPECT_EQ(*comment, "version:1.2.3\tfile:data");
  }
}

TEST_F(Minisign, AcceptsCarriageReturnsAndNoFinalLineFeed) {
  const std::string signature = sign(key_, data_file_, "version:1.2.3");
  const std::vector<std::string> lines = lines_of(unbase64(signature));
  // Only the line ends differ from what minisign wrote: the first three lines end in "\r\n" and
  // the last in nothing.
  EXPECT_TRUE(
      verify(base64(lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3]), data_)
          .ok());
}

class MinisignRefusals : public Minisign {
 protected:
  // Signs a second file with a key and comment of the caller's choice. With key_ and the usual
  // comment, the result differs from a good signature just in the data it covers, so its lines can
  // be swapped into one.
  [[nodiscard]] std::string other_signature(const std::string& comment, const KeyPair& key,
                                            bool legacy = false) const {
    const std::filesystem::path other = dir_.path() / "other-data";
    write_bytes(other, "other bytes");
    return sign(key, other, comment, legacy);
  }

  static std::string key_id(const KeyPair& key) {
    // The first line of the public key file ends with the key's id. sizeof counts the literal's
    // closing zero byte, hence the 1 taken off.
    return lines_of(unbase64(key.public_key))[0].substr(
        sizeof("untrusted comment: minisign public key ") - 1);
  }
};

TEST_F(MinisignRefusals, RefusesEveryFaultOfSignatureOrData) {
  for (const bool legacy : {true, false}) {
    const std::string good = sign(key_, data_file_, "version:1.2.3", legacy);
    // This call writes to the same .minisig path as the one before it, which does no harm because
    // sign returns the text it has read, not the path.
    const std::string by_other_key = sign(other_key_, data_file_, "version:1.2.3", legacy);
    const std::string of_other_data = other_signature("version:1.2.3", key_, legacy);
    struct Case {
      std::string name;
      std::string signature;
      std::string data;
      std::string error;
    };
    for (const Case& test : std::vector<Case>{
             {"changed data", good, data_ + "!", "the signature does not match the archive"},
             {"shortened data", good, data_.substr(1), "the signature does not match the archive"},
             {"another key", by_other_key, data_,
              "the signature was made with key " + key_id(other_key_) +
                  ", not with the update key " + key_id(key_)},
             {"signature of other data",
              edited(good, [&](auto& lines) { lines[1] = lines_of(unbase64(of_other_data))[1]; }),
              data_, "the signature does not match the archive"},
             {"changed trusted comment",
              edited(good, [](auto& lines) { lines[2] = "trusted comment: version:9.9.9"; }), data_,
              "the signature's trusted comment does not match its global signature"},
             {"global signature of another signature",
              edited(good, [&](auto& lines) { lines[3] = lines_of(unbase64(of_other_data))[3]; }),
              data_, "the signature's trusted comment does not match its global signature"},
             {"no trusted comment", edited(good, [](auto& lines) { lines[2] = "version:1.2.3"; }),
              data_, "the signature's third line is not a trusted comment"},
             {"no untrusted comment", edited(good, [](auto& lines) { lines[0] = "comment"; }),
              data_,
              "the signature does not have the 4 lines of a minisign file, the first an untrusted "
              "comment"},
             {"three lines", edited(good, [](auto& lines) { lines.pop_back(); }), data_,
              "the signature does not have the 4 lines of a minisign file, the first an untrusted "
              "comment"},
             {"short signature line",
              edited(good, [](auto& lines) { lines[1] = lines[1].substr(0, 96); }), data_,
              "the signature's signature is not valid base64 of 74 bytes"},
             {"unknown algorithm",
              edited(good,
                     [](auto& lines) {
                       // The first two bytes name the algorithm, "Ed" or "ED", so changing the
                       // second gives "Ex" for both kinds.
                       std::string packed = unbase64(lines[1]);
                       packed[1] = 'x';
                       lines[1] = base64(packed);
                     }),
              data_, "the signature's algorithm \"Ex\" is not one of minisign's"},
             {"not base64", "not base64!", data_, "the signature is not valid base64 of text"},
             {"empty", "", data_,
              "the signature does not have the 4 lines of a minisign file, the first an untrusted "
              "comment"},
         }) {
      const Result<std::string> comment = verify(test.signature, test.data);
      ASSERT_FALSE(comment.ok()) << test.name << (legacy ? " (Ed)" : " (ED)");
      EXPECT_EQ(comment.error(), test.error) << test.name << (legacy ? " (Ed)" : " (ED)");
    }
  }
}

TEST(MinisignKey, RefusesWhatIsNotAPublicKey) {
  host_test::TempDir dir;
  const KeyPair key = make_key_pair(dir.path());
  const std::vector<std::string> lines = lines_of(unbase64(key.public_key));
  std::string packed = unbase64(lines[1]);
  // The packed key starts with the algorithm "Ed", which this turns into "Xd" while the length
  // stays right, so the algorithm check has to be what refuses it.
  packed[0] = 'X';
  struct Case {
    std::string key;
    std::string error;
  };
  // The cases go from the outer layer inwards: base64 of the file, its two lines, the size of the
  // packed key, its algorithm. Dropping 4 characters from the key line removes exactly 3 bytes, so
  // it is still well-formed base64 but gives 39 bytes instead of 42.
  for (const Case& test : std::vector<Case>{
           {key.public_key + "=", "the public key is not valid base64 of text"},
           {lines[1],
            "the public key does not have the 2 lines of a minisign file, the first an untrusted "
            "comment"},
           {base64(lines[1]),
            "the public key does not have the 2 lines of a minisign file, the first an untrusted "
            "comment"},
           {base64(joined({lines[0], lines[1].substr(4)})),
            "the public key's key is not valid base64 of 42 bytes"},
           {base64(joined({lines[0], base64(packed)})), "the public key is not an Ed25519 key"},
       }) {
    const Result<MinisignKey> read = read_minisign_key(test.key);
    ASSERT_FALSE(read.ok()) << test.key;
    EXPECT_EQ(read.error(), test.error);
  }
  // The unchanged key is accepted, so the refusals above come from the changes made to it.
  EXPECT_TRUE(read_minisign_key(key.public_key).ok());
}

}  // namespace
}  // namespace shell
