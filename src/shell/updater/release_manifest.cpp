/*
 * Turns the body of an update answer into a release to install, no release, or a failure that says
 * what is wrong. The body is parsed, its version is compared with the running one, and only for a
 * later version is the download looked up and its two texts read. The first problem met ends the
 * reading, and its text names the part of the manifest at fault.
 */
#include "shell/updater/release_manifest.h"

#include <nlohmann/json.hpp>

#include "shell/json/parse_json.h"

namespace shell {
namespace {

using Json = nlohmann::json;
using Offered = Result<std::optional<Release>>;

// `where` opens the failure text, so that a missing "url" reads differently for the manifest
// itself and for a platform's entry. A member of another type, such as a number, counts as
// missing.
Result<std::string> text_member(const Json& object, const char* name, const std::string& where) {
  const auto member = object.find(name);
  if (member == object.end() || !member->is_string()) {
    return Result<std::string>::failure(where + " has no text \"" + name + "\"");
  }
  return member->get<std::string>();
}

// The object that holds "url" and "signature" for `platform`.
Result<const Json*> download_of(const Json& manifest, const std::string& platform) {
  const auto platforms = manifest.find("platforms");
  // Only a manifest without "platforms" is its own download. Once that member exists, a missing
  // platform is a failure, even if "url" and "signature" also stand at the top level.
  if (platforms == manifest.end()) {
    return &manifest;
  }
  if (!platforms->is_object()) {
    return Result<const Json*>::failure("the release manifest's \"platforms\" is not an object");
  }
  const auto entry = platforms->find(platform);
  if (entry == platforms->end() || !entry->is_object()) {
    return Result<const Json*>::failure("the release manifest has no entry for " + platform);
  }
  // Points into `manifest`, so it is valid only while the caller keeps that object alive and
  // unchanged.
  return &*entry;
}

}  // namespace

Offered read_release_manifest(std::string_view body, const common::SemanticVersion& current,
                              const std::string& platform) {
  Json manifest;
  try {
    manifest = parse_json<Json>(body);
  } catch (const Json::parse_error& error) {
    return Offered::failure("the release manifest is not JSON: " + parse_problem(error));
  }
  if (!manifest.is_object()) {
    return Offered::failure("the release manifest is not a JSON object");
  }
  Result<std::string> version = text_member(manifest, "version", "the release manifest");
  if (!version) {
    return Offered::failure(version.error());
  }
  const Result<common::SemanticVersion> offered = common::parse_semantic_version(*version);
  if (!offered) {
    return Offered::failure("the release manifest's version " + offered.error());
  }
  // Decided before the download is looked up: with 1.4.0 running, a manifest that offers 1.4.0 and
  // lacks this platform gives no release, not a failure.
  if (*offered <= current) {
    return std::optional<Release>();
  }
  const Result<const Json*> download = download_of(manifest, platform);
  if (!download) {
    return Offered::failure(download.error());
  }
  // The address tells which of the two forms download_of chose.
  const std::string where = *download == &manifest ? std::string("the release manifest")
                                                   : "the release manifest's entry for " + platform;
  Result<std::string> url = text_member(**download, "url", where);
  if (!url) {
    return Offered::failure(url.error());
  }
  Result<std::string> signature = text_member(**download, "signature", where);
  if (!signature) {
    return Offered::failure(signature.error());
  }
  // The version keeps the manifest's own spelling, which the updater later compares as text and
  // uses in a directory name.
  return std::optional<Release>(Release{
      .version = std::move(*version), .url = std::move(*url), .signature = std::move(*signature)});
}

}  // namespace shell
