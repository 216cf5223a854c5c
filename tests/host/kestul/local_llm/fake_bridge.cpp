/*
 * Connects the stateless C functions of the bridge to the one live fake. The constructor publishes
 * the object in a global pointer and the destructor clears it, so the functions may be called only
 * in between. Generations can arrive on several threads, so the recorded prompts and freed texts
 * are kept under a lock and read out as copies.
 */
#include "fake_bridge.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kestul::local_llm::testing {
namespace {

// The bridge's functions are plain C pointers and carry no state, so they find the fake here.
std::atomic<FakeBridge*> live_fake{nullptr};

}  // namespace

FakeBridge::FakeBridge(Generate generate, std::int32_t availability)
    : generate_(std::move(generate)), availability_(availability) {
  live_fake = this;
}

FakeBridge::~FakeBridge() { live_fake = nullptr; }

ModelBridge FakeBridge::functions() {
  return ModelBridge{availability_of_live, generate_on_live, free_on_live};
}

std::vector<std::string> FakeBridge::prompts() const {
  const std::scoped_lock hold(lock_);
  return prompts_;
}

std::vector<const char*> FakeBridge::freed() const {
  const std::scoped_lock hold(lock_);
  return freed_;
}

std::int32_t FakeBridge::availability_of_live() { return live_fake.load()->availability_; }

char* FakeBridge::generate_on_live(const char* prompt, std::int32_t* status) {
  FakeBridge& fake = *live_fake.load();
  {
    // The lock covers only the recording. Held during generate_ as well, it would deadlock
    // generations that wait for one another.
    const std::scoped_lock hold(fake.lock_);
    fake.prompts_.emplace_back(prompt);
  }
  return fake.generate_(prompt, status);
}

void FakeBridge::free_on_live(char* text) {
  FakeBridge& fake = *live_fake.load();
  {
    const std::scoped_lock hold(fake.lock_);
    fake.freed_.push_back(text);
  }
  free(text);  // NOLINT(cppcoreguidelines-no-malloc): bridge_text allocates with malloc
}

char* bridge_text(std::string_view text) {
  // One byte more than the text, for the terminating NUL that a string_view doesn't promise.
  auto* copy = static_cast<char*>(malloc(text.size() + 1));  // NOLINT(cppcoreguidelines-no-malloc)
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace kestul::local_llm::testing
