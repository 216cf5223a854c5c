/*
 * Checks the tokens, their digests, their sealing under a sign-in id and the comparison of
 * secrets. Random values differ on each run, so the tests check shapes, equality and round trips
 * instead of fixed outputs. The fixture calls init_secrets() once, before the first test uses any
 * of these.
 */
#include "auth/secrets.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace service {
namespace {

class Secrets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(init_secrets()); }
};

TEST_F(Secrets, TokensAreFreshUrlSafeTexts) {
  std::set<std::string> seen;
  for (int index = 0; index < 1000; ++index) {
    const std::string token = new_token();
    // 43 characters is the length of 32 bytes in URL-safe base64 without padding.
    EXPECT_TRUE(std::regex_match(token, std::regex("[A-Za-z0-9_-]{43}"))) << token;
    EXPECT_TRUE(seen.insert(token).second);
  }
}

TEST_F(Secrets, DigestsDependOnTheTextAndThePurpose) {
  const std::string token = new_token();
  EXPECT_TRUE(std::regex_match(token_digest(token), std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(token_digest(token), token_digest(token));
  EXPECT_NE(token_digest(token), token_digest(new_token()));
  // The same text gives another digest for another purpose, so one kind can't be looked up as the
  // other.
  EXPECT_NE(token_digest(token), sign_in_digest(token));
  EXPECT_EQ(token_digest(token).find(token), std::string::npos);
}

TEST_F(Secrets, ASealedTokenOpensOnlyWithItsSignInId) {
  const std::string token = new_token();
  const std::string id = "6dd6bd60-7f6f-4341-ab0b-744ac804ce37";
  const std::string sealed = seal_token(token, id);
  EXPECT_EQ(sealed.find(token), std::string::npos);
  EXPECT_NE(sealed, seal_token(token, id)) << "each seal has a nonce of its own";
  EXPECT_EQ(open_sealed_token(sealed, id), token);
  // This id differs from the right one in its last digit only.
  EXPECT_EQ(open_sealed_token(sealed, "6dd6bd60-7f6f-4341-ab0b-744ac804ce38"), std::nullopt);
  EXPECT_EQ(open_sealed_token(sign_in_digest(id), id), std::nullopt);

  std::string tampered = sealed;
  // Picks a replacement that differs from the character there, so the text changes even where it
  // already held an "A".
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_EQ(open_sealed_token(tampered, id), std::nullopt);
  // "AAAA" is valid base64 but decodes to just three bytes.
  for (const char* broken : {"", "not base64!", "AAAA"}) {
    EXPECT_EQ(open_sealed_token(broken, id), std::nullopt) << broken;
  }
}

TEST_F(Secrets, ComparesSecretsWhole) {
  EXPECT_TRUE(same_secret("correct horse", "correct horse"));
  EXPECT_FALSE(same_secret("correct horse", "correct hors"));
  EXPECT_FALSE(same_secret("correct horse", "correct horse "));
  EXPECT_FALSE(same_secret("", "x"));
  EXPECT_TRUE(same_secret("", ""));
}

}  // namespace
}  // namespace service
