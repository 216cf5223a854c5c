/*
 * Checks that fill_endpoint replaces known placeholders, written with braces or their
 * percent-encoded form, and encodes the values it puts in.
 */
#include "shell/updater/endpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

struct EndpointCase {
  std::string endpoint;
  std::string filled;
};

TEST(Endpoint, FillsEachPlaceholderInEitherSpelling) {
  const std::map<std::string, std::string, std::less<>> values = {
      {"target", "linux"}, {"arch", "x86_64"}, {"current_version", "0.0.3"}};
  // Unknown names and unclosed braces stay as written, and the two spellings may be mixed within
  // one placeholder. Of three braces in a row the inner two count, so "{{{target}}}" gives
  // "{linux}".
  for (const EndpointCase& test : std::vector<EndpointCase>{
           {"https://s.example/api/releases/latest?target={{target}}&arch={{arch}}"
            "&current_version={{current_version}}",
            "https://s.example/api/releases/latest?target=linux&arch=x86_64&current_version=0.0.3"},
           {"https://s.example/latest?target=%7B%7Btarget%7D%7D&arch=%7b%7barch%7d%7d"
            "&current_version=%7B%7Bcurrent_version%7D%7D",
            "https://s.example/latest?target=linux&arch=x86_64&current_version=0.0.3"},
           {"https://s.example/{{target}}/{{target}}-{{arch}}",
            "https://s.example/linux/linux-x86_64"},
           {"https://s.example/{{unknown}}?a={{arch", "https://s.example/{{unknown}}?a={{arch"},
           {"https://s.example/%7B%7Btarget}}", "https://s.example/linux"},
           {"{{{target}}}", "{linux}"},
           {"https://s.example/latest", "https://s.example/latest"},
           {"", ""},
       }) {
    EXPECT_EQ(fill_endpoint(test.endpoint, values), test.filled) << test.endpoint;
  }
}

TEST(Endpoint, EncodesTheValues) {
  // A raw "&" or "+" would change the meaning of the query. Here "+" becomes %2B, "&" becomes %26
  // and the space %20, so "&7" reads as "%267".
  EXPECT_EQ(fill_endpoint("?v={{current_version}}", {{"current_version", "1.0.0-rc.1+b&7 x"}}),
            "?v=1.0.0-rc.1%2Bb%267%20x");
}

}  // namespace
}  // namespace shell
