#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kestul/local_llm/model_bridge.h"

namespace kestul::local_llm::testing {

// Stands in for libvorrel while it lives: generations run the given function, and the fake
// records the prompts it got and the texts handed back to it. One fake at a time.
class FakeBridge {
 public:
  using Generate = std::function<char*(const char* prompt, std::int32_t* status)>;

  explicit FakeBridge(Generate generate, std::int32_t availability = FM_AVAILABLE);
  FakeBridge(const FakeBridge&) = delete;
  FakeBridge& operator=(const FakeBridge&) = delete;
  FakeBridge(FakeBridge&&) = delete;
  FakeBridge& operator=(FakeBridge&&) = delete;
  ~FakeBridge();

  // The three functions, ready to hand to the code under test; they reach the live fake.
  [[nodiscard]] static ModelBridge functions();
  [[nodiscard]] std::vector<std::string> prompts() const;
  [[nodiscard]] std::vector<const char*> freed() const;

 private:
  static std::int32_t availability_of_live();
  static char* generate_on_live(const char* prompt, std::int32_t* status);
  static void free_on_live(char* text);

  const Generate generate_;
  const std::int32_t availability_;
  mutable std::mutex lock_;
  std::vector<std::string> prompts_;
  std::vector<const char*> freed_;
};

// A text on the C heap, as the bridge hands its texts out.
char* bridge_text(std::string_view text);

}  // namespace kestul::local_llm::testing
