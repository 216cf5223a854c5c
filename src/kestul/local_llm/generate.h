#pragma once

#include <string>
#include <utility>

#include "kestul/local_llm/model_bridge.h"
#include "shell/core/result.h"

namespace kestul::local_llm {

// A prompt the bridge can take: its C text carries every byte, as the prompt holds no NUL.
class BridgePrompt {
 public:
  // The prompt, or the rejection naming the offset of its first NUL.
  static shell::Result<BridgePrompt> from(std::string text);
  [[nodiscard]] const char* c_str() const { return text_.c_str(); }

 private:
  explicit BridgePrompt(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// Runs one generation through the bridge and blocks until the model has answered. Success
// carries the answer; failure the bridge's own error text, unchanged.
shell::Result<std::string> generate(const BridgePrompt& prompt, const ModelBridge& bridge);

}  // namespace kestul::local_llm
