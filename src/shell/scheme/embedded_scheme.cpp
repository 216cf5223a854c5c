/*
 * Answers requests for the page's scheme from resources in memory. Registration hands WebKit a
 * callback along with the address of the scheme description; on each request the callback resolves
 * the path, looks up the bytes and finishes with either the file or a 404. Both outcomes go
 * through the same helper, so both carry the security policy when there is one.
 */
#include "shell/scheme/embedded_scheme.h"

#include <optional>
#include <string_view>

#include "shell/glib/callbacks.h"
#include "shell/glib/holders.h"

namespace shell {
namespace {

// Every embedded file goes out with the page's security policy, so the policy is in force from
// the first byte of the document on.
void finish(WebKitURISchemeRequest* request, const Ref<GInputStream>& stream, gint64 size,
            guint status, const char* reason, const std::string& type,
            const std::string& security_policy) {
  auto response =
      Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  if (!security_policy.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", security_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes them over
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_embedded(WebKitURISchemeRequest* request, gpointer data) {
  const EmbeddedScheme& scheme = *static_cast<const EmbeddedScheme*>(data);
  const EmbeddedAssets* assets = scheme.assets;
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null path becomes an empty view, which resource_path refuses, so such a request ends as a
  // 404.
  std::optional<std::string> resource =
      assets->resource_path(path == nullptr ? std::string_view() : std::string_view(path));
  UniqueBytes bytes;
  if (resource) {
    bytes.reset(g_resources_lookup_data(resource->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  }
  // Covers both a path that did not resolve and a lookup that returned no data.
  if (!bytes) {
    static constexpr std::string_view kNotFound = "not found";
    // The stream reads the text in place, without a copy and with nothing to free, so the text has
    // to be static to outlast this call.
    auto stream = Ref<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(kNotFound.data(), kNotFound.size(), nullptr));
    finish(request, stream, static_cast<gint64>(kNotFound.size()), 404, "Not Found", "text/plain",
           scheme.content_security_policy);
    return;
  }
  const gsize size = g_bytes_get_size(bytes.get());
  // The stream takes its own reference to the bytes, so they stay valid when `bytes` is released
  // on return.
  auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  // The type is taken from the resolved resource, not the request: "/" has no suffix, yet it gets
  // the type of the index document.
  finish(request, stream, static_cast<gint64>(size), 200, "OK",
         EmbeddedAssets::content_type(*resource), scheme.content_security_policy);
}

}  // namespace

void serve_embedded_scheme(WebKitWebContext* context, const EmbeddedScheme& scheme) {
  // Without a name or assets nothing is registered, and the context stays as it was.
  if (scheme.name.empty() || scheme.assets == nullptr) {
    return;
  }
  // WebKit keeps the bare address of `scheme`, with no destroy callback. The const_cast only fits
  // the gpointer parameter; serve_embedded reads it as const again.
  webkit_web_context_register_uri_scheme(
      context, scheme.name.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        guarded([&] { serve_embedded(request, data); });
      },
      const_cast<EmbeddedScheme*>(&scheme), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.name.c_str());
}

}  // namespace shell
