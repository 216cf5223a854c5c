#pragma once

#include <cstdint>

#include "vorrel.h"

namespace kestul::local_llm {

// The bridge library's C interface, as the model commands call it. Tests put their own
// functions in place; the program uses libvorrel's.
struct ModelBridge {
  std::int32_t (*availability)() = fm_availability;
  char* (*generate)(const char* prompt, std::int32_t* status) = fm_generate;
  void (*free_string)(char* text) = fm_free_string;
};

}  // namespace kestul::local_llm
