#pragma once

#include <cstdint>

#include "model_backend.h"

namespace vorrel {

// Availability as fm_availability reports it; a null backend means no model framework.
std::int32_t availability(const ModelBackend* backend) noexcept;

// One generation as fm_generate runs it: the status is written first, then the text is copied
// onto the C heap. A null backend answers as a system without the model framework.
char* generate(const ModelBackend* backend, const char* prompt, std::int32_t* status) noexcept;

}  // namespace vorrel
