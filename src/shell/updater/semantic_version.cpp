#include "shell/updater/semantic_version.h"

#include <algorithm>
#include <cstddef>

namespace shell {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_numeric(std::string_view identifier) {
  return std::all_of(identifier.begin(), identifier.end(), is_digit);
}

// Identifiers are ASCII letters, digits and hyphens, never empty.
bool is_identifier(std::string_view identifier) {
  return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool is_number(std::string_view identifier) {
  return !identifier.empty() && is_numeric(identifier) &&
         (identifier.size() == 1 || identifier.front() != '0');
}

std::vector<std::string> split_at_dots(std::string_view text) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    parts.emplace_back(text.substr(start, dot - start));
    if (dot == std::string_view::npos) {
      return parts;
    }
    start = dot + 1;
  }
}

int sign(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

// Digits without leading zeros: the longer number is the larger.
int compare_numbers(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  return sign(a.compare(b));
}

// Numeric identifiers compare as numbers and come before alphanumeric ones, which compare in
// ASCII order.
int compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    return compare_numbers(a, b);
  }
  if (a_numeric != b_numeric) {
    return a_numeric ? -1 : 1;
  }
  return sign(a.compare(b));
}

// A version without pre-release identifiers comes after every one with them; otherwise the
// first differing identifier decides, and a shorter list that ends equal comes first.
int compare_prerelease(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) {
    return static_cast<int>(a.empty()) - static_cast<int>(b.empty());
  }
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (const int order = compare_identifiers(a[i], b[i]); order != 0) {
      return order;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto refused = [text] {
    return Result<SemanticVersion>::failure("\"" + std::string(text) +
                                            "\" is not a semantic version");
  };
  SemanticVersion version;
  // Neither the core nor the pre-release holds a "+", and the core holds no "-".
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    const std::vector<std::string> build = split_at_dots(version.build);
    if (!std::all_of(build.begin(), build.end(), is_identifier)) {
      return refused();
    }
  }
  const std::string_view release = text.substr(0, plus);
  const std::size_t dash = release.find('-');
  if (dash != std::string_view::npos) {
    version.prerelease = split_at_dots(release.substr(dash + 1));
    for (const std::string& identifier : version.prerelease) {
      if (!is_identifier(identifier) || (is_numeric(identifier) && !is_number(identifier))) {
        return refused();
      }
    }
  }
  const std::vector<std::string> core = split_at_dots(release.substr(0, dash));
  if (core.size() != 3 || !std::all_of(core.begin(), core.end(), is_number)) {
    return refused();
  }
  version.major = core[0];
  version.minor = core[1];
  version.patch = core[2];
  return version;
}

int compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  for (const auto field :
       {&SemanticVersion::major, &SemanticVersion::minor, &SemanticVersion::patch}) {
    if (const int order = compare_numbers(a.*field, b.*field); order != 0) {
      return order;
    }
  }
  return compare_prerelease(a.prerelease, b.prerelease);
}

}  // namespace shell
