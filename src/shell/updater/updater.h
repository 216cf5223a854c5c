#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "common/semantic_version.h"
#include "shell/core/result.h"
#include "shell/updater/minisign.h"
#include "shell/updater/release_manifest.h"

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
  // A file that only a tree installed by the system's package manager holds: the package
  // manager updates such a tree, and it is never replaced here.
  std::string package_marker;
  // What releases are named after: an archive holds the tree as its one directory
  // "<release_name>-<version>".
  std::string release_name;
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
  // answers 204 or offers nothing newer. First removes what an update that was killed midway
  // left beside an installed tree.
  [[nodiscard]] Result<std::optional<Release>> check(std::stop_token stop) const;
  [[nodiscard]] Status install(const Release& release, std::stop_token stop) const;

  // Whether the system's package manager installed the tree, and so updates it.
  [[nodiscard]] bool installed_by_package_manager() const;

 private:
  Updater(UpdaterSettings settings, common::SemanticVersion current, MinisignKey key);

  UpdaterSettings settings_;
  common::SemanticVersion current_;
  MinisignKey key_;
  std::string platform_;  // the manifest's key for this system, e.g. "linux-x86_64"
};

}  // namespace shell
