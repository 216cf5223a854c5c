/* libvorrel: plain C access to the operating system's on-device language model. */
#ifndef VORREL_H
#define VORREL_H

#include <stdint.h> /* NOLINT(modernize-deprecated-headers): a plain C header */

#if defined(__GNUC__)
#define VORREL_API __attribute__((visibility("default")))
#else
#define VORREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of fm_availability. */
enum {
  FM_AVAILABLE = 0,
  FM_INTELLIGENCE_NOT_ENABLED = 1,
  FM_MODEL_NOT_READY = 2,
  /* Also every system without the model framework. */
  FM_DEVICE_NOT_ELIGIBLE = 3,
  FM_UNAVAILABLE_OTHER = 4
};

/* Values fm_generate writes through its status pointer. */
enum {
  /* The text is the model's complete answer. */
  FM_GENERATE_OK = 0,
  /* The text describes why there is no answer. */
  FM_GENERATE_ERROR = -1,
  /* The generation ended without an outcome; the text is "no result". */
  FM_GENERATE_NO_RESULT = -99
};

/* Whether the on-device model can be used now: one of the FM_AVAILABLE... codes. */
VORREL_API int32_t fm_availability(void);

/* Runs one generation in a fresh model session and blocks until it has ended. prompt is
 * NUL-terminated UTF-8, only read during the call; status is always written before the return.
 * The text returned belongs to the caller, who hands it back through fm_free_string; it is null
 * only when there was no memory for it. */
VORREL_API char* fm_generate(const char* prompt, int32_t* status);

/* Releases a text returned by fm_generate; null is ignored. */
VORREL_API void fm_free_string(char* text);

#ifdef __cplusplus
}
#endif

#endif /* VORREL_H */
