/*
 * Runs one update check on a worker: it builds the updater, asks for a release and installs it
 * unless a package manager owns the installation. A step that fails is reported and ends the task,
 * and the caller of start() learns nothing of it. The stop token reaches both the check and the
 * installation.
 */
#include "kestul/update_check.h"

#include <cstdio>
#include <string>
#include <utility>

namespace kestul {
namespace {

void report(const std::string& line) { std::fprintf(stderr, "[updater] %s\n", line.c_str()); }

void check_and_install(const shell::UpdaterSettings& settings, const std::stop_token& stop) {
  const shell::Result<shell::Updater> updater = shell::Updater::create(settings);
  if (!updater) {
    report("init failed: " + updater.error());
    return;
  }
  const shell::Result<std::optional<shell::Release>> offered = updater->check(stop);
  if (!offered) {
    report("check failed: " + offered.error());
    return;
  }
  if (!offered->has_value()) {
    report("already up to date");
    return;
  }
  // The first star unwraps the result, the second the optional inside it; both were tested above.
  const shell::Release& release = **offered;
  const std::string available =
      release.version + " available (current " + settings.current_version + ")";
  if (updater->installed_by_package_manager()) {
    report(available + ": installed by the system's package manager, which updates it");
    return;
  }
  report(available + ", installing");
  if (const shell::Status installed = updater->install(release, stop); !installed) {
    report("install failed: " + installed.error());
  }
}

}  // namespace

UpdateCheck::UpdateCheck(shell::UpdaterSettings settings) : settings_(std::move(settings)) {}

// The workers, destroyed next, wait for the task, which the stop request ends soon.
UpdateCheck::~UpdateCheck() { stop_.request_stop(); }

void UpdateCheck::start() {
  // The task takes copies of the settings and the token, so the worker thread reads no member of
  // this object.
  workers_.run(
      [settings = settings_, stop = stop_.get_token()] { check_and_install(settings, stop); });
}

}  // namespace kestul
