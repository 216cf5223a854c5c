#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/semantic_version.h"
#include "shell/core/result.h"

namespace shell {

// A release that a service offers: its version, the archive's address and the archive's
// minisign signature (the base64 text of the signature file).
struct Release {
  std::string version;
  std::string url;
  std::string signature;
};

// Reads a release manifest: a JSON object with "version" and either "platforms" (an object
// keyed by `platform`, e.g. "linux-x86_64", whose entries hold "url" and "signature") or
// "url" and "signature" of its own. The offered release when its version comes after
// `current`; none when it does not, whatever else the manifest holds.
Result<std::optional<Release>> read_release_manifest(std::string_view body,
                                                     const common::SemanticVersion& current,
                                                     const std::string& platform);

}  // namespace shell
