/*
 * Repairs text through GLib and copies it into a std::string; the deleter frees GLib's buffer even
 * if copying throws.
 */
#include "valid_utf8.h"

#include <glib.h>

#include <memory>

namespace vorrel {
namespace {

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

std::string valid_utf8(const char* text) {
  const std::unique_ptr<gchar, GFreeDeleter> valid(g_utf8_make_valid(text, -1));
  return valid.get();
}

}  // namespace vorrel
