/*
 * Turns the command line and an optional JSON file into a checked Config. Flags and file members
 * share one option table and one function that stores a setting, so a setting has the same name,
 * range and messages in both. The command line is read twice, first for the file and then for the
 * other flags, and the rules that span several settings are checked last, on the final values. The
 * first problem ends the loading, and its text comes back as the failure.
 */
#include "config.h"

#include <arpa/inet.h>
#include <getopt.h>
#include <sched.h>

#include <array>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace service {
namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "usage: kestul-service [--config FILE] [--listen ADDRESS] [--port N] [--database DB]\n"
    "         [--upstream-url URL] [--upstream-key-file FILE] [--sign-in-passphrase-file FILE]\n"
    "         [--releases-dir DIR] [--allow-origin ORIGIN]... [--server-name NAME]...\n"
    "         [--tls-cert FILE --tls-key FILE] [--threads N] [--database-connections N]\n"
    "         [--requests-per-account N] [--sign-in-lifetime SECONDS]\n"
    "         [--sign-ins-per-address N] [--rate-limit PER_SECOND] [--rate-burst N]\n";

// Numbering starts above the character codes, so no option can be mistaken for the '?' or ':' that
// getopt_long returns on an error.
enum Option : int {
  kConfig = 1000,
  kListen,
  kPort,
  kDatabase,
  kUpstreamUrl,
  kUpstreamKeyFile,
  kPassphraseFile,
  kReleasesDir,
  kAllowOrigin,
  kServerName,
  kTlsCert,
  kTlsKey,
  kThreads,
  kDatabaseConnections,
  kRequestsPerAccount,
  kSignInLifetime,
  kSignInsPerAddress,
  kRateLimit,
  kRateBurst,
  kHelp,
};

// A new setting needs a row here, an Option and a case in apply (or in list_of when it may
// repeat). The row of nulls must stay last: getopt_long and the search in apply_file both stop at
// it.
const std::array kOptions = {
    option{"config", required_argument, nullptr, kConfig},
    option{"listen", required_argument, nullptr, kListen},
    option{"port", required_argument, nullptr, kPort},
    option{"database", required_argument, nullptr, kDatabase},
    option{"upstream-url", required_argument, nullptr, kUpstreamUrl},
    option{"upstream-key-file", required_argument, nullptr, kUpstreamKeyFile},
    option{"sign-in-passphrase-file", required_argument, nullptr, kPassphraseFile},
    option{"releases-dir", required_argument, nullptr, kReleasesDir},
    option{"allow-origin", required_argument, nullptr, kAllowOrigin},
    option{"server-name", required_argument, nullptr, kServerName},
    option{"tls-cert", required_argument, nullptr, kTlsCert},
    option{"tls-key", required_argument, nullptr, kTlsKey},
    option{"threads", required_argument, nullptr, kThreads},
    option{"database-connections", required_argument, nullptr, kDatabaseConnections},
    option{"requests-per-account", required_argument, nullptr, kRequestsPerAccount},
    option{"sign-in-lifetime", required_argument, nullptr, kSignInLifetime},
    option{"sign-ins-per-address", required_argument, nullptr, kSignInsPerAddress},
    option{"rate-limit", required_argument, nullptr, kRateLimit},
    option{"rate-burst", required_argument, nullptr, kRateBurst},
    option{"help", no_argument, nullptr, kHelp},
    option{nullptr, 0, nullptr, 0},
};

template <typename Number>
common::Result<Number> number_in(const std::string& name, const std::string& text, Number low,
                                 Number high) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end is compared too: 80x is
  // refused, as is 1.5 for a whole number. Both bounds are allowed values.
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    std::ostringstream problem;
    problem << name << " must be a number from " << low << " to " << high << ": " << text;
    return common::Result<Number>::failure(problem.str());
  }
  return value;
}

// Sets a number setting from its text, when it is within its range.
template <typename Number>
common::Status set_number(Number& setting, const std::string& name, const std::string& text,
                          Number low, Number high) {
  // The setting is written only after the number has passed, so a refused text leaves the old
  // value in place.
  auto number = number_in<Number>(name, text, low, high);
  if (!number) {
    return common::Status::failure(number.error());
  }
  setting = *number;
  return common::success();
}

// The settings that may be given more than once, and a list in the file.
std::vector<std::string>* list_of(Config& config, int option) {
  switch (option) {
    case kAllowOrigin:
      return &config.allowed_origins;
    case kServerName:
      return &config.server_names;
    default:
      return nullptr;
  }
}

// One setting, by the name the file uses, from its text (flags) or JSON value (file).
common::Status apply(Config& config, int option, const json& value, const std::string& name) {
  const auto text = [&]() -> common::Result<std::string> {
    if (value.is_string()) {
      return value.get<std::string>();
    }
    if (value.is_number()) {
      // A number from the file goes back to text, so 8080 and "8080" pass through the same range
      // check.
      return value.dump();
    }
    return common::Result<std::string>::failure(name + " must be a text or a number");
  };
  // An array fails this conversion, but the failure is looked at only after the list case below
  // has had its turn.
  auto as_text = text();
  auto* list = list_of(config, option);
  if (list != nullptr && value.is_array()) {
    // An array in the file replaces the list, defaults included, so an empty one leaves no
    // entries. A single text is appended further down instead, so one --allow-origin flag adds to
    // the default origin or to the file's list.
    list->clear();
    for (const auto& item : value) {
      if (!item.is_string()) {
        return common::Status::failure(name + " must list texts");
      }
      list->push_back(item.get<std::string>());
    }
    return common::success();
  }
  if (!as_text) {
    return common::Status::failure(as_text.error());
  }
  const std::string& given = *as_text;
  if (list != nullptr) {
    list->push_back(given);
    return common::success();
  }
  switch (option) {
    case kListen:
      config.listen_address = given;
      break;
    case kPort:
      return set_number(config.port, name, given, 0, 65535);
    case kDatabase:
      config.database = given;
      break;
    case kUpstreamUrl:
      config.upstream_url = given;
      break;
    case kUpstreamKeyFile:
      config.upstream_key_file = given;
      break;
    case kPassphraseFile:
      config.sign_in_passphrase_file = given;
      break;
    case kReleasesDir:
      config.releases_dir = given;
      break;
    case kTlsCert:
      config.tls_cert_file = given;
      break;
    case kTlsKey:
      config.tls_key_file = given;
      break;
    case kThreads:
      return set_number(config.threads, name, given, 1, 256);
    case kDatabaseConnections:
      // The type is spelled out because the bounds are int literals, and deduction would find two
      // different types for Number.
      return set_number<std::size_t>(config.database_connections, name, given, 1, 1024);
    case kRequestsPerAccount:
      return set_number<std::size_t>(config.requests_per_account, name, given, 1, 100000);
    case kSignInLifetime: {
      // Read as a plain number of seconds first, since a duration cannot be parsed by number_in;
      // the upper bound is one day.
      auto seconds = number_in<int>(name, given, 1, 86400);
      if (!seconds) {
        return common::Status::failure(seconds.error());
      }
      config.sign_in_lifetime = std::chrono::seconds(*seconds);
      break;
    }
    case kSignInsPerAddress:
      return set_number<std::int64_t>(config.sign_ins_per_address, name, given, 1, 10000);
    case kRateLimit:
      return set_number(config.rate_limit_per_second, name, given, 0.001, 1e9);
    case kRateBurst:
      return set_number(config.rate_limit_burst, name, given, 1.0, 1e9);
    default:
      return common::Status::failure("unknown setting " + name);
  }
  return common::success();
}

// The file's members are the long flags' names.
common::Status apply_file(Config& config, const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    return common::Status::failure("cannot read the configuration file " + path);
  }
  json settings;
  try {
    // Parsing throws on malformed input, and catching it here turns it into a failure that names
    // the file.
    settings = json::parse(file);
  } catch (const json::exception& error) {
    return common::Status::failure(path + " is not valid JSON: " + error.what());
  }
  if (!settings.is_object()) {
    return common::Status::failure(path + " must hold a JSON object");
  }
  for (const auto& [name, value] : settings.items()) {
    const option* known = kOptions.data();
    // config and help are passed over as if they were not in the table, so a file can neither name
    // another file nor ask for the usage; either one ends as an unknown setting.
    while (known->name != nullptr &&
           (name != known->name || known->val == kConfig || known->val == kHelp)) {
      ++known;
    }
    if (known->name == nullptr) {
      return common::Status::failure(path + ": unknown setting " + std::string(name));
    }
    if (auto applied = apply(config, known->val, value, name); !applied) {
      return applied;
    }
  }
  return common::success();
}

common::Status check(const Config& config) {
  // Unequal emptiness means that exactly one of the two was given; both or neither pass.
  if (config.tls_cert_file.empty() != config.tls_key_file.empty()) {
    return common::Status::failure("tls-cert and tls-key go together");
  }
  // The file's name is all that is checked here, not whether it can be read or what it holds.
  if (!is_loopback(config.listen_address) && config.sign_in_passphrase_file.empty()) {
    return common::Status::failure(
        "listening on " + config.listen_address +
        " needs sign-in-passphrase-file: anyone who reaches the sign-in page could otherwise "
        "sign in and spend the upstream key");
  }
  return common::success();
}

}  // namespace

int Config::cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // The affinity mask counts only the cores this process is allowed, so one pinned to 2 of 16 gets
  // 2. If the mask cannot be read, one core is assumed.
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
    return 1;
  }
  return std::max(1, CPU_COUNT(&allowed));
}

bool is_loopback(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
    return std::equal(std::begin(v6.s6_addr), std::end(v6.s6_addr), std::begin(loopback.s6_addr));
  }
  // Names are not resolved: apart from this exact spelling, a host name counts as reachable from
  // outside and so needs the passphrase file.
  return address == "localhost";
}

common::Result<Config> load_config(int argc, char** argv) {
  using Failed = common::Result<Config>;
  Config config;
  // The file first, so that flags override it wherever they stand.
  opterr = 0;
  // getopt_long keeps its position in this global, so each of the two passes has to set it back to
  // the start.
  optind = 1;
  for (int option = 0; (option = getopt_long(argc, argv, "", kOptions.data(), nullptr)) != -1;) {
    // Help and malformed options are dealt with in this pass, so the second one meets only options
    // that are known and complete.
    if (option == kHelp) {
      return Failed::failure(kUsage);
    }
    if (option == '?' || option == ':') {
      return Failed::failure(std::string("unknown or incomplete option ") + argv[optind - 1] +
                             "\n" + kUsage);
    }
    if (option == kConfig) {
      // Several --config files are applied in the order given, a later one over an earlier one.
      if (auto loaded = apply_file(config, optarg); !loaded) {
        return Failed::failure(loaded.error());
      }
    }
  }
  // getopt_long moves arguments that are not options to the end, so anything left here belongs to
  // no flag.
  if (optind != argc) {
    return Failed::failure(std::string("unexpected argument ") + argv[optind] + "\n" + kUsage);
  }
  optind = 1;
  for (int index = 0, option = 0;
       (option = getopt_long(argc, argv, "", kOptions.data(), &index)) != -1;) {
    if (option == kConfig) {
      continue;
    }
    // The argument is wrapped as a JSON string so that apply can treat it like a file member. The
    // name comes from the table, so the shortened flag --por with 99999 is reported as --port.
    if (auto applied =
            apply(config, option, json(optarg), std::string("--") + kOptions[index].name);
        !applied) {
      return Failed::failure(applied.error());
    }
  }
  // Checked only now because a flag may still change what the file said, such as a listen address
  // moved back to loopback.
  if (auto checked = check(config); !checked) {
    return Failed::failure(checked.error());
  }
  return config;
}

}  // namespace service
