#include "generation.h"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "result_box.h"
#include "valid_utf8.h"
#include "vorrel.h"

namespace vorrel {
namespace {

constexpr const char* kUnsupportedText = "no on-device model on this system";
constexpr const char* kNoResultText = "no result";

// Shared by the waiting caller and the generation task; whichever lets go last frees it.
struct Generation {
  Generation(const ModelBackend& backend, std::string prompt)
      : backend(backend), prompt(std::move(prompt)) {}

  const ModelBackend& backend;
  const std::string prompt;
  std::counting_semaphore<> finished{0};
  ResultBox box;
};

Outcome respond(const ModelBackend& backend, const std::string& prompt) {
  try {
    return {Outcome::Kind::answer, backend.open_session()->respond(prompt)};
  } catch (const std::exception& error) {
    return {Outcome::Kind::error, error.what()};
  }
}

void run_task(const std::shared_ptr<Generation>& generation) noexcept {
  try {
    generation->box.set(respond(generation->backend, generation->prompt));
  } catch (...) {
    // Nothing describes this failure, so the box stays empty and the caller answers "no result".
  }
  generation->finished.release();
}

// Runs the generation on a detached thread and waits for it without a time limit.
std::optional<Outcome> run_detached(const ModelBackend& backend, std::string prompt) {
  auto generation = std::make_shared<Generation>(backend, std::move(prompt));
  try {
    std::thread(run_task, generation).detach();
  } catch (const std::system_error&) {
    return std::nullopt;  // no task ran, so none left an outcome
  }
  generation->finished.acquire();
  return generation->box.get();
}

char* hand_out(std::int32_t* status, std::int32_t code, const std::string& text) noexcept {
  *status = code;
  // strdup stops at the first NUL: an answer holding one comes back cut there.
  return strdup(text.c_str());
}

}  // namespace

std::int32_t availability(const ModelBackend* backend) noexcept {
  if (backend == nullptr) {
    return FM_DEVICE_NOT_ELIGIBLE;
  }
  return backend->availability();
}

char* generate(const ModelBackend* backend, const char* prompt, std::int32_t* status) noexcept {
  if (backend == nullptr) {
    return hand_out(status, FM_GENERATE_ERROR, kUnsupportedText);
  }
  std::optional<Outcome> outcome;
  try {
    outcome = run_detached(*backend, valid_utf8(prompt));
  } catch (const std::exception&) {
    // Out of memory before the task could leave an outcome.
  }
  if (!outcome) {
    return hand_out(status, FM_GENERATE_NO_RESULT, kNoResultText);
  }
  const bool answered = outcome->kind == Outcome::Kind::answer;
  return hand_out(status, answered ? FM_GENERATE_OK : FM_GENERATE_ERROR, outcome->text);
}

}  // namespace vorrel
