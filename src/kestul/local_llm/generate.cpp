/*
 * Runs one prompt through the bridge's C functions and turns the returned buffer and status into a
 * Result, with the buffer's text as either the answer or the error.
 */
#include "kestul/local_llm/generate.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "shell/glib/utf8.h"

namespace kestul::local_llm {
namespace {

// Copies the bridge's text into host memory and hands its buffer back at once.
std::string take_text(char* text, void (*free_string)(char*)) {
  // Frees with the bridge's own function, also when the copying throws; the returned string is
  // built before `held` goes.
  const std::unique_ptr<char, void (*)(char*)> held(text, free_string);
  return shell::valid_utf8(held.get());
}

}  // namespace

shell::Result<BridgePrompt> BridgePrompt::from(std::string text) {
  const auto nul = text.find('\0');
  // C text ends at its first NUL, so the bridge would see a shortened prompt: "ab", NUL, "c" is
  // refused with position 2.
  if (nul != std::string::npos) {
    return shell::Result<BridgePrompt>::failure(
        "prompt contains NUL: nul byte found in provided data at position: " + std::to_string(nul));
  }
  return BridgePrompt(std::move(text));
}

shell::Result<std::string> generate(const BridgePrompt& prompt, const ModelBridge& bridge) {
  std::int32_t status = 0;
  char* const text = bridge.generate(prompt.c_str(), &status);
  if (text == nullptr) {
    return shell::Result<std::string>::failure("fm_generate returned null");
  }
  // Copied and freed before the status is looked at, because the buffer must go back on failure
  // too.
  std::string copied = take_text(text, bridge.free_string);
  if (status != FM_GENERATE_OK) {
    return shell::Result<std::string>::failure(std::move(copied));
  }
  return copied;
}

}  // namespace kestul::local_llm
