/*
 * Turns the bridge's availability codes into the strings the page receives, which must stay the
 * ones spelled out in kAvailabilityType.
 */
#include "kestul/local_llm/availability.h"

#include "vorrel.h"

namespace kestul::local_llm {

std::string_view availability_text(std::int32_t code) {
  switch (code) {
    case FM_AVAILABLE:
      return "available";
    case FM_INTELLIGENCE_NOT_ENABLED:
      return "apple_intelligence_not_enabled";
    case FM_MODEL_NOT_READY:
      return "model_not_ready";
    case FM_DEVICE_NOT_ELIGIBLE:
      return "device_not_eligible";
    // A code not listed above still gets a name the page's type knows.
    default:
      return "unavailable_unknown";
  }
}

}  // namespace kestul::local_llm
