/*
 * Parses semantic versions and orders them. Parsing cuts the text from the right, first the build
 * part after "+", then the prerelease after "-", and leaves the three core numbers. Comparison
 * relies on what parsing refused, above all leading zeros, so a Version filled in by other means
 * has to keep the same rules.
 */
#include "releases/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace service {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits without a leading zero, fitting 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
  // "0" passes and "01" does not; 18446744073709551616 is one past the 64-bit range, so from_chars
  // reports an error.
  if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and the callers' checks refuse the empty
// one. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) {
      return parts;
    }
    start = at + 1;
  }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  // By length first, "9" comes before "10", which a plain text comparison would turn round.
  if (a_numeric && b_numeric) {
    // No leading zeros: the longer number is the larger one.
    if (a.size() != b.size()) {
      return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens: "1" comes before "alpha".
  if (a_numeric != b_numeric) {
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
  // The build part goes first because it may hold a hyphen: in "1.0.0+a-b" the dash would
  // otherwise start a prerelease. It is checked and then dropped, so it plays no part in
  // comparisons.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    for (const auto part : split(text.substr(plus + 1), '.')) {
      if (!identifier_chars(part)) {
        return std::nullopt;
      }
    }
    text = text.substr(0, plus);
  }
  Version version;
  // The first dash ends the core; later ones belong to identifiers, so "1.0.0-rc-1.2" has the
  // prerelease "rc-1" and "2".
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    for (const auto part : split(text.substr(dash + 1), '.')) {
      if (!identifier_chars(part) || (all_digits(part) && !number(part))) {
        return std::nullopt;
      }
      version.prerelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) {
    return std::nullopt;
  }
  const auto major = number(core[0]);
  const auto minor = number(core[1]);
  const auto patch = number(core[2]);
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (const auto order =
          std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      order != nullptr) {
    return order;
  }
  // A release ranks above its own prereleases: 1.0.0 is greater than 1.0.0-rc.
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
  // With all shared identifiers equal, the longer list is greater: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

// Defined through the ordering so that the two agree; a hand-written <=> does not supply ==.
bool operator==(const Version& a, const Version& b) { return (a <=> b) == nullptr; }

}  // namespace service
