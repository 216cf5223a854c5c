#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "shell/core/result.h"
#include "shell/updater/minisign.h"
#include "shell/updater/release_manifest.h"
#include "shell/updater/semantic_version.h"

namespace shell {

struct UpdaterSettings {
  // The release endpoint; "{{target}}", "{{arch}}" and "{{current_version}}" in it are filled.
  std::string endpoint;
  std::string current_version;        // a semantic version
  std::string public_key;             // the base64 text of the minisign public key file
  std::filesystem::path install_dir;  // the tree that an update replaces as a whole
  // A file that only an installed tree holds: a tree without it (a build tree) is never
  // replaced.
  std::string install_marker;
};

// Asks a release endpoint for a newer release and installs it: downloads its archive, checks
// the archive's minisign signature before anything else reads it, unpacks it beside the install
// tree and puts it in the tree's place. A release is installed only when its signature's
// trusted comment names its version ("version:" and the version, among fields separated by
// white space), so that an older signed archive cannot be offered as a newer release. The calls
// block; a stop request ends them as failures.
class Updater {
 public:
  static Result<Updater> create(const UpdaterSettings& settings);

  // The release on offer when it is newer than the running version; none when the endpoint
  // answers 204 or offers nothing newer.
  [[nodiscard]] Result<std::optional<Release>> check(std::stop_token stop) const;
  [[nodiscard]] Status install(const Release& release, std::stop_token stop) const;

 private:
  Updater(UpdaterSettings settings, SemanticVersion current, MinisignKey key);

  UpdaterSettings settings_;
  SemanticVersion current_;
  MinisignKey key_;
  std::string platform_;  // the manifest's key for this system, e.g. "linux-x86_64"
};

}  // namespace shell
