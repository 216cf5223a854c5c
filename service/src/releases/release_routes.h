#pragma once

#include <string>

#include "http/router.h"

namespace service {

// GET /api/releases/latest?target=&arch=&current_version=: the newest manifest in
// `releases_dir` that offers the requesting platform, when its version is newer than the
// running one; else 204. Each manifest is a *.json file holding the release manifest, whose
// "platforms" has a "<target>-<arch>" entry per platform it offers.
void add_release_routes(Router& router, const std::string& releases_dir);

}  // namespace service
