/*
 * Finds a newer release over HTTP and puts it in place of the installed tree. `create` validates
 * the running version and the key and fills the endpoint once; after that `check` and `install`
 * only read this state. `check` fetches the manifest and yields a release, which the caller passes
 * to `install`. There the archive passes through download, signature check, version check and
 * unpacking in that order, and a failure at one step keeps the later ones from running.
 */
#include "shell/updater/updater.h"

#include <glib.h>

#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/glib/holders.h"
#include "shell/updater/archive_unpack.h"
#include "shell/updater/endpoint.h"
#include "shell/updater/http_fetch.h"
#include "shell/updater/release_target.h"
#include "shell/updater/tree_swap.h"

namespace shell {
namespace {

using UniqueMappedFile = Unique<GMappedFile, g_mapped_file_unref>;

constexpr std::string_view kVersionField = "version:";

// The versions that a trusted comment names.
std::vector<std::string_view> named_versions(std::string_view comment) {
  std::vector<std::string_view> versions;
  constexpr std::string_view kWhiteSpace = " \t";
  std::size_t start = comment.find_first_not_of(kWhiteSpace);
  while (start != std::string_view::npos) {
    const std::size_t end = comment.find_first_of(kWhiteSpace, start);
    // In the last field `end` is npos, and substr cuts the oversized length at the end of the
    // text. In "timestamp:17", a tab and "version:1.5.0", the second field starts at 13 and yields
    // "1.5.0"; the next search from npos finds nothing and ends the loop.
    const std::string_view field = comment.substr(start, end - start);
    if (field.starts_with(kVersionField)) {
      versions.push_back(field.substr(kVersionField.size()));
    }
    start = comment.find_first_not_of(kWhiteSpace, end);
  }
  return versions;
}

Status check_named_version(std::string_view comment, const std::string& version) {
  const std::vector<std::string_view> versions = named_versions(comment);
  if (versions.empty()) {
    return Status::failure("the signature's trusted comment names no version");
  }
  for (const std::string_view named : versions) {
    if (named != version) {
      return Status::failure("the signature's trusted comment names version " + std::string(named) +
                             ", not the offered " + version);
    }
  }
  return success();
}

}  // namespace

Updater::Updater(UpdaterSettings settings, common::SemanticVersion current, MinisignKey key)
    : settings_(std::move(settings)),
      current_(std::move(current)),
      key_(key),
      platform_(release_target() + "-" + release_arch()) {}

Result<Updater> Updater::create(const UpdaterSettings& settings) {
  Result<common::SemanticVersion> current =
      common::parse_semantic_version(settings.current_version);
  if (!current) {
    return Result<Updater>::failure("the running version " + current.error());
  }
  if (settings.public_key.empty()) {
    return Result<Updater>::failure("this build has no update key, so it never updates itself");
  }
  const Result<MinisignKey> key = read_minisign_key(settings.public_key);
  if (!key) {
    return Result<Updater>::failure("the update key: " + key.error());
  }
  // A copy, because the caller's settings stay as they are; only the endpoint differs in it.
  UpdaterSettings filled = settings;
  filled.endpoint =
      fill_endpoint(settings.endpoint, {{"target", release_target()},
                                        {"arch", release_arch()},
                                        {"current_version", settings.current_version}});
  return Updater(std::move(filled), std::move(*current), *key);
}

bool Updater::installed_by_package_manager() const {
  return std::filesystem::exists(settings_.install_dir / settings_.package_marker);
}

Result<std::optional<Release>> Updater::check(std::stop_token stop) const {
  using Offered = Result<std::optional<Release>>;
  // The same two conditions under which `install` replaces a tree, so nothing is removed beside a
  // build tree or a packaged one. This comes before the request, so leftovers go even when the
  // service cannot be reached.
  if (std::filesystem::exists(settings_.install_dir / settings_.install_marker) &&
      !installed_by_package_manager()) {
    remove_abandoned_staging(settings_.install_dir);
  }
  const Result<HttpAnswer> answer = http_get(settings_.endpoint, std::move(stop));
  if (!answer) {
    return Offered::failure(answer.error());
  }
  // Must come before the range test: 204 lies within 200 to 299, and its empty body would then be
  // refused as not being JSON.
  if (answer->status == 204) {
    return std::optional<Release>();
  }
  // http_get reports any status as a success, unlike http_download, which itself refuses those
  // outside 200 to 299.
  if (answer->status < 200 || answer->status > 299) {
    return Offered::failure(settings_.endpoint + ": the service answered HTTP status " +
                            std::to_string(answer->status));
  }
  return read_release_manifest(answer->body, current_, platform_);
}

// Whether the release is newer is decided in `check` and not tested again here. Both tests of the
// tree come before the download, so a refusal costs no transfer.
Status Updater::install(const Release& release, std::stop_token stop) const {
  if (!std::filesystem::exists(settings_.install_dir / settings_.install_marker)) {
    return Status::failure(settings_.install_dir.string() +
                           " is not an installed tree (it holds no " + settings_.install_marker +
                           "), and only an installed tree is replaced");
  }
  if (installed_by_package_manager()) {
    return Status::failure(settings_.install_dir.string() +
                           " was installed by the system's package manager, which updates it");
  }
  // `stop` is copied, not moved, because the unpacking below needs it too.
  const Result<FileDescriptor> archive = http_download(release.url, stop);
  if (!archive) {
    return Status::failure(archive.error());
  }
  UniqueError error;
  // Maps the file from its start, although the download left the descriptor's position at the end
  // of what it wrote. The mapping is read-only, and the unpacking later reads the same open file,
  // not one found again by name.
  const UniqueMappedFile mapped(g_mapped_file_new_from_fd(archive->get(), FALSE, out(error)));
  if (!mapped) {
    return Status::failure(std::string("cannot read the downloaded archive: ") + error->message);
  }
  // An empty file gives a null pointer and length 0, which is a valid empty span.
  const std::span<const unsigned char> bytes(
      reinterpret_cast<const unsigned char*>(g_mapped_file_get_contents(mapped.get())),
      g_mapped_file_get_length(mapped.get()));
  const Result<std::string> comment = verify_minisign(bytes, release.signature, key_);
  if (!comment) {
    return Status::failure(comment.error());
  }
  // Only after verify_minisign has succeeded does the comment count as signed, so its version
  // cannot be examined earlier.
  if (Status named = check_named_version(*comment, release.version); !named) {
    return named;
  }
  // The callback borrows `archive`, `release` and `stop`, which live until replace_tree returns. A
  // failure it returns comes before the exchange, so the installed tree stays.
  return replace_tree(settings_.install_dir, [&](const std::filesystem::path& staging) {
    return unpack_archive(archive->get(), settings_.release_name + "-" + release.version, staging,
                          stop);
  });
}

}  // namespace shell
