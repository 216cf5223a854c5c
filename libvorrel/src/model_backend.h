#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vorrel {

// One conversation with the model. A session answers one prompt and is then dropped, so no
// history carries over from one generation to the next.
class ModelSession {
 public:
  ModelSession() = default;
  ModelSession(const ModelSession&) = delete;
  ModelSession& operator=(const ModelSession&) = delete;
  ModelSession(ModelSession&&) = delete;
  ModelSession& operator=(ModelSession&&) = delete;
  virtual ~ModelSession() = default;

  // The complete answer. A failed generation throws an exception derived from std::exception
  // whose what() is the framework's description of the error.
  virtual std::string respond(const std::string& prompt) = 0;
};

// The platform's model framework, reachable only through this interface.
class ModelBackend {
 public:
  ModelBackend() = default;
  ModelBackend(const ModelBackend&) = delete;
  ModelBackend& operator=(const ModelBackend&) = delete;
  ModelBackend(ModelBackend&&) = delete;
  ModelBackend& operator=(ModelBackend&&) = delete;
  virtual ~ModelBackend() = default;

  // One of the FM_AVAILABLE... codes of vorrel.h.
  [[nodiscard]] virtual std::int32_t availability() const = 0;
  // A new session on the default model, without tools or instructions. Called from any thread.
  [[nodiscard]] virtual std::unique_ptr<ModelSession> open_session() const = 0;
};

// The backend of the running system, or null where the model framework cannot run (absent from
// the platform, or the system predates it). Defined by exactly one backend source file.
const ModelBackend* platform_backend() noexcept;

}  // namespace vorrel
