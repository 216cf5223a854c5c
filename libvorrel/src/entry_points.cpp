/*
 * Forwards the C calls to their C++ counterparts with the platform's backend, and releases
 * returned texts on the C heap.
 */
#include <cstdlib>

#include "generation.h"
#include "vorrel.h"

extern "C" {

int32_t fm_availability(void) { return vorrel::availability(vorrel::platform_backend()); }

char* fm_generate(const char* prompt, int32_t* status) {
  return vorrel::generate(vorrel::platform_backend(), prompt, status);
}

void fm_free_string(char* text) {
  free(text);  // NOLINT(cppcoreguidelines-no-malloc): the text came from strdup
}
}
