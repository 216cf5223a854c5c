#include "model_backend.h"

namespace vorrel {

// This platform has no on-device model framework: the library answers as a system without it.
const ModelBackend* platform_backend() noexcept { return nullptr; }

}  // namespace vorrel
