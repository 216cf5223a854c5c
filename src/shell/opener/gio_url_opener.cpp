#include <gio/gio.h>

#include <memory>
#include <utility>

#include "shell/glib/callbacks.h"
#include "shell/glib/holders.h"
#include "shell/opener/url_opener.h"

namespace shell {
namespace {

using UniqueRegex = Unique<GRegex, g_regex_unref>;
using OnOpened = std::function<void(Status)>;

const GRegex& openable_pattern() {
  static const UniqueRegex pattern(g_regex_new(R"(^((mailto:\w+)|(tel:\+?\w+)|(https?://\w+)).+)",
                                               G_REGEX_OPTIMIZE, static_cast<GRegexMatchFlags>(0),
                                               nullptr));
  return *pattern;
}

void launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<OnOpened> done(static_cast<OnOpened*>(data));
  guarded([&] {
    UniqueError error;
    if (g_app_info_launch_default_for_uri_finish(result, out(error)) == FALSE) {
      (*done)(Status::failure(error->message));
      return;
    }
    (*done)(success());
  });
}

// The pattern only looks at how an address starts; whatever follows a line break or a space
// would reach the desktop's handler unchecked. Invalid UTF-8 (and so a NUL inside the
// address) counts as a control character.
bool has_control_or_space(const std::string& url) {
  if (g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr) == FALSE) {
    return true;
  }
  for (const char* at = url.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
    const gunichar character = g_utf8_get_char(at);
    if (g_unichar_iscntrl(character) != FALSE || g_unichar_isspace(character) != FALSE) {
      return true;
    }
  }
  return false;
}

}  // namespace

Status check_openable_url(const std::string& url) {
  if (has_control_or_space(url)) {
    return Status::failure("refused to open `" + url +
                           "`: an address may hold no control characters or white space");
  }
  // The C string is what the desktop would get, so that is what gets checked.
  if (g_regex_match(&openable_pattern(), url.c_str(), static_cast<GRegexMatchFlags>(0), nullptr) ==
      FALSE) {
    return Status::failure("refused to open `" + url +
                           "`: only mailto:, tel:, http: and https: addresses may be opened");
  }
  return success();
}

void open_url(const std::string& url, OnOpened done) {
  if (Status allowed = check_openable_url(url); !allowed) {
    done(std::move(allowed));
    return;
  }
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, launched,
                                          std::make_unique<OnOpened>(std::move(done)).release());
}

}  // namespace shell
