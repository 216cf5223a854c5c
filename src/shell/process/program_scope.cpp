/*
 * Decides whether a program may be started and yields its path. A request must first match a rule
 * by program name; unless that rule allows any use, its arguments and then its variables are
 * compared with the rule's paths. The first mismatch ends the check with a refusal that says what
 * was wrong.
 */
#include "shell/process/program_scope.h"

#include <algorithm>
#include <utility>

namespace shell {
namespace {

using Resolved = Result<std::filesystem::path>;

// Whether `given` names the file at `relative` under `base`, however it is spelled.
bool names(const std::filesystem::path& base, const std::string& relative,
           const std::string& given) {
  // Compares text only, without reading the file system. With base "/app" and relative "lib/a.js",
  // "/app/x/../lib/a.js" matches, but a bare "lib/a.js" does not, as it lacks the base.
  return std::filesystem::path(given).lexically_normal() == (base / relative).lexically_normal();
}

}  // namespace

ProgramScope::ProgramScope(std::filesystem::path base, std::vector<ProgramRule> rules)
    : base_(std::move(base)), rules_(std::move(rules)) {}

Resolved ProgramScope::resolve(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env) const {
  // The name must equal the rule's text exactly, with no path normalization; if two rules name the
  // same program, the first one counts.
  auto rule = std::ranges::find(rules_, program, &ProgramRule::program);
  if (rule == rules_.end()) {
    return Resolved::failure("program `" + program +
                             "` is not in the scope of programs that may be started");
  }
  auto refused = [&program](const std::string& what) {
    return Resolved::failure("refused to start `" + program + "`: " + what);
  };
  if (!rule->any_use) {
    const bool arguments_allowed =
        args.size() == rule->arguments.size() &&
        std::ranges::equal(rule->arguments, args, [this](const auto& allowed, const auto& given) {
          return names(base_, allowed, given);
        });
    if (!arguments_allowed) {
      return refused("its arguments are not the ones it may be started with");
    }
    // Only variables that were passed are checked, so leaving out one that the rule lists is no
    // refusal.
    for (const auto& [name, value] : env) {
      auto allowed = rule->environment.find(name);
      if (allowed == rule->environment.end()) {
        return refused("the environment variable `" + name + "` may not be set for it");
      }
      if (!names(base_, allowed->second, value)) {
        return refused("the environment variable `" + name + "` must name " +
                       (base_ / allowed->second).lexically_normal().string());
      }
    }
  }
  return base_ / program;
}

}  // namespace shell
