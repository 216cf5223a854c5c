#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/scheme/embedded_assets.h"

namespace shell {

// The page's own scheme: the files compiled into the executable, each sent with the page's
// content-security policy.
struct EmbeddedScheme {
  std::string name;  // empty when none is served
  const EmbeddedAssets* assets = nullptr;
  std::string content_security_policy;  // none when empty
};

// Serves `scheme` in `context` as a secure origin that answers CORS requests. `scheme` is read
// on every request and must outlive the context.
void serve_embedded_scheme(WebKitWebContext* context, const EmbeddedScheme& scheme);

}  // namespace shell
