/*
 * Answers whether a newer release exists for a platform. The handler checks the query, scans the
 * directory's manifests for the highest version offering that platform, and sends that manifest
 * back when it is newer than the caller's version. No result is kept between requests. A manifest
 * that fails its checks is logged and passed over, so the others still count.
 */
#include "releases/release_routes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "common/semantic_version.h"
#include "http/answers.h"
#include "log_text.h"

namespace service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The version stays parsed beside its manifest for comparing; read_manifest has made sure that
// "platforms" is an object.
struct Release {
  common::SemanticVersion version;
  json manifest;
};

// Hyphens are refused, so the key joined from two names splits one way only: "linux" and "x86_64"
// give "linux-x86_64".
bool valid_name(const std::string& text) {
  return !text.empty() && text.size() <= 32 &&
         text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
}

std::optional<Release> read_manifest(const fs::path& path) {
  std::ifstream file(path);
  // With exceptions off, bad JSON or a file that did not open gives a discarded value, which the
  // object check refuses. That check has to come first, as value() throws on anything but an
  // object.
  json manifest = json::parse(file, nullptr, false);
  const auto problem = [&](const char* why) {
    std::fprintf(stderr, "[releases] skipping %s: %s\n", loggable(path.string()).c_str(), why);
    return std::nullopt;
  };
  if (!manifest.is_object()) {
    return problem("not a JSON object");
  }
  const auto version_text = manifest.value("version", json());
  if (!version_text.is_string()) {
    return problem("no \"version\" text");
  }
  auto version = common::parse_semantic_version(version_text.get<std::string>());
  if (!version) {
    return problem("\"version\" is not a semantic version");
  }
  if (!manifest.value("platforms", json()).is_object()) {
    return problem("no \"platforms\" object");
  }
  return Release{std::move(*version), std::move(manifest)};
}

// The newest release offering `platform`, read afresh on every request, so that publishing is
// copying a file into the directory.
std::optional<Release> newest_for(const std::string& releases_dir, const std::string& platform) {
  std::optional<Release> newest;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(releases_dir, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") {
      continue;
    }
    auto release = read_manifest(entry.path());
    if (!release || !release->manifest["platforms"].contains(platform)) {
      continue;
    }
    // Of two files with equal versions the first one met stays, and directory order is
    // unspecified.
    if (!newest || release->version > newest->version) {
      newest = std::move(release);
    }
  }
  // A directory that cannot be opened gives an empty loop, so the route answers 204.
  if (error) {
    std::fprintf(stderr, "[releases] cannot read %s: %s\n", loggable(releases_dir).c_str(),
                 error.message().c_str());
  }
  return newest;
}

}  // namespace

void add_release_routes(Router& router, const std::string& releases_dir) {
  router.get("/api/releases/latest", [releases_dir](const Request& request, Response& response) {
    const std::string target = request.get_param_value("target");
    const std::string arch = request.get_param_value("arch");
    const auto current = common::parse_semantic_version(request.get_param_value("current_version"));
    if (!valid_name(target) || !valid_name(arch) || !current) {
      answer_error(response, 400,
                   "target and arch must be names and current_version a semantic version");
      return;
    }
    const auto newest =
        releases_dir.empty() ? std::nullopt : newest_for(releases_dir, target + "-" + arch);
    // Equal versions end here too: 1.4.0 running and 1.4.0 published gives 204.
    if (!newest || !(newest->version > *current)) {
      response.status = 204;
      return;
    }
    answer_json(response, 200, newest->manifest);
  });
}

}  // namespace service
