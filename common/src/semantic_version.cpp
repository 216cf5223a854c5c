/*
 * Parses version text into a SemanticVersion and puts two versions in order. The parser cuts the
 * text from the outside in: build metadata at the first "+", pre-release at the first "-", then
 * the core. Each piece is split at dots and checked, and one bad piece refuses the whole text. The
 * ordering relies on numeric identifiers having passed through number(), so versions filled in by
 * hand must keep to the same form.
 */
#include "common/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <tuple>

namespace common {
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

// A number: digits without a leading zero, fitting 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
  // The empty check matters because is_numeric accepts empty text. "0" passes, "01" does not.
  if (text.empty() || !is_numeric(text) || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 18446744073709551616, one past the 64-bit maximum, fails here with an out-of-range error.
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Empty parts are kept, so "1..2" gives three and "" gives one; the callers' checks then refuse
// them. The views point into the text passed in.
std::vector<std::string_view> split_at_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) {
      return parts;
    }
    start = dot + 1;
  }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // No leading zeros: the longer number is the larger one.
    if (a.size() != b.size()) {
      return a.size() <=> b.size();
    }
    // With equal lengths, digit order is number order: "12" comes before "15".
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) {
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.compare(b) <=> 0;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto refused = [text] {
    return Result<SemanticVersion>::failure("\"" + std::string(text) +
                                            "\" is not a semantic version");
  };
  // Neither the core nor the pre-release holds a "+", and the core holds no "-".
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    const std::vector<std::string_view> build = split_at_dots(text.substr(plus + 1));
    if (!std::all_of(build.begin(), build.end(), is_identifier)) {
      return refused();
    }
  }
  const std::string_view release = text.substr(0, plus);
  SemanticVersion version;
  // Only the first "-" separates, and only ahead of any "+": "1.0.0-a-b" has the single identifier
  // "a-b", and "1.0.0+a-b" has no pre-release.
  const std::size_t dash = release.find('-');
  if (dash != std::string_view::npos) {
    for (const std::string_view identifier : split_at_dots(release.substr(dash + 1))) {
      // All-digit identifiers must also pass number(), so "01" is refused while "0a" stands as
      // alphanumeric.
      if (!is_identifier(identifier) || (is_numeric(identifier) && !number(identifier))) {
        return refused();
      }
      version.prerelease.emplace_back(identifier);
    }
  }
  const std::vector<std::string_view> core = split_at_dots(release.substr(0, dash));
  if (core.size() != 3) {
    return refused();
  }
  const std::optional<std::uint64_t> major = number(core[0]);
  const std::optional<std::uint64_t> minor = number(core[1]);
  const std::optional<std::uint64_t> patch = number(core[2]);
  if (!major || !minor || !patch) {
    return refused();
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order =
          std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      order != nullptr) {
    return order;
  }
  // An empty list means a release, so this must be settled before the lists are compared by
  // length, which would put 1.0.0 before 1.0.0-rc.
  if (a.prerelease.empty() != b.prerelease.empty()) {
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t index = 0; index < shared; ++index) {
    if (const auto order = compare_identifiers(a.prerelease[index], b.prerelease[index]);
        order != nullptr) {
      return order;
    }
  }
  return a.prerelease.size() <=> b.prerelease.size();
}

bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == nullptr; }

}  // namespace common
