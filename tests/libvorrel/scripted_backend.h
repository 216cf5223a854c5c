#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model_backend.h"

namespace vorrel::testing {

// A model backend whose sessions answer through a function the test supplies.
class ScriptedBackend final : public ModelBackend {
 public:
  using Respond = std::function<std::string(const std::string& prompt)>;

  ScriptedBackend(std::int32_t availability, Respond respond);

  [[nodiscard]] std::int32_t availability() const override;
  [[nodiscard]] std::unique_ptr<ModelSession> open_session() const override;
  [[nodiscard]] int sessions_opened() const;

 private:
  std::int32_t availability_;
  Respond respond_;
  mutable std::atomic<int> sessions_opened_{0};
};

// Makes the test build's platform_backend() return the given backend while this lives.
class InstalledBackend {
 public:
  explicit InstalledBackend(const ModelBackend* backend);
  InstalledBackend(const InstalledBackend&) = delete;
  InstalledBackend& operator=(const InstalledBackend&) = delete;
  InstalledBackend(InstalledBackend&&) = delete;
  InstalledBackend& operator=(InstalledBackend&&) = delete;
  ~InstalledBackend();
};

}  // namespace vorrel::testing
