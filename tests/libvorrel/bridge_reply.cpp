/*
 * Turns the C string and status of one fm_generate call into a Reply that owns its text.
 */
#include "bridge_reply.h"

#include <memory>

#include "vorrel.h"

namespace vorrel::testing {
namespace {

struct FreeString {
  void operator()(char* text) const { fm_free_string(text); }
};

}  // namespace

Reply call_generate(const char* prompt) {
  std::int32_t status = 12345;
  const std::unique_ptr<char, FreeString> text(fm_generate(prompt, &status));
  if (!text) {
    return {status, std::nullopt};
  }
  // Copies the text before the holder frees the library's string.
  return {status, std::string(text.get())};
}

}  // namespace vorrel::testing
