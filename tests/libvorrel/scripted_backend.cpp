/*
 * Gives tests a model backend whose sessions answer by calling a supplied function: an
 * InstalledBackend puts the backend's pointer in one global slot, platform_backend() reads it
 * there, and open_session() counts each session it hands out.
 */
#include "scripted_backend.h"

#include <utility>

namespace vorrel {
namespace {

std::atomic<const ModelBackend*> installed_backend{nullptr};

class ScriptedSession final : public ModelSession {
 public:
  explicit ScriptedSession(const testing::ScriptedBackend::Respond& respond) : respond_(respond) {}
  std::string respond(const std::string& prompt) override { return respond_(prompt); }

 private:
  // Refers to the backend's own function, so the backend must outlive the sessions it opened.
  const testing::ScriptedBackend::Respond& respond_;
};

}  // namespace

// The test build's backend slot, in place of the platform's backend file.
const ModelBackend* platform_backend() noexcept { return installed_backend.load(); }

namespace testing {

ScriptedBackend::ScriptedBackend(std::int32_t availability, Respond respond)
    : availability_(availability), respond_(std::move(respond)) {}

std::int32_t ScriptedBackend::availability() const { return availability_; }

std::unique_ptr<ModelSession> ScriptedBackend::open_session() const {
  ++sessions_opened_;
  return std::make_unique<ScriptedSession>(respond_);
}

int ScriptedBackend::sessions_opened() const { return sessions_opened_.load(); }

InstalledBackend::InstalledBackend(const ModelBackend* backend) { installed_backend = backend; }

// Stores null, not the pointer that was there before, so installs don't nest.
InstalledBackend::~InstalledBackend() { installed_backend = nullptr; }

}  // namespace testing
}  // namespace vorrel
