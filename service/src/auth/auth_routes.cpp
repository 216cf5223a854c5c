/*
 * Carries a sign-in between two parties that share only a session id. The desktop opens the
 * sign-in and polls its status, while the browser shows a form and posts an account and
 * passphrase. Completing it creates a token that is stored sealed under the id, and the next poll
 * with that id opens it. The store is given digests of ids and tokens to look up. Revocation is
 * admitted on the request's head and then carried out once the body is read. JSON answers go to
 * the desktop's routes, HTML pages to the browser's.
 */
#include "auth/auth_routes.h"

#include <algorithm>
#include <memory>

#include "auth/client_network.h"
#include "auth/passphrase_gate.h"
#include "auth/secrets.h"
#include "auth/sign_in_page.h"
#include "http/answers.h"
#include "store/log_failure.h"

namespace service {
namespace {

constexpr std::size_t kMinSignInIdLength = 32;
constexpr std::size_t kMaxSignInIdLength = 200;
constexpr std::size_t kMaxAccountLength = 64;
// Each holds a row until it expires; past this many, new ones wait for old ones to go.
constexpr std::int64_t kMaxPendingSignIns = 10000;

// Empty text passes, so callers check the length themselves.
bool valid_chars(std::string_view text, std::string_view extra) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           extra.find(c) != std::string_view::npos;
  });
}

// Sign-in ids are the desktop's random UUIDs; whoever knows one can collect its token, so a
// short one is refused.
bool valid_sign_in_id(const std::string& id) {
  return id.size() >= kMinSignInIdLength && id.size() <= kMaxSignInIdLength &&
         valid_chars(id, "-_");
}

bool valid_account(const std::string& account) {
  return !account.empty() && account.size() <= kMaxAccountLength && valid_chars(account, "._@+-");
}

// A store failure is logged and answered 500.
void storage_failed(Response& response, const std::string& problem) {
  log_store_failure(problem);
  answer_error(response, 500, "the service's storage failed");
}

// Registers a sign-in as pending under the digest of its id. The limit per client counts by
// client_network, so IPv6 addresses of one /64 share it.
void open_sign_in(const AuthSettings& settings, const Request& request, Response& response) {
  const auto body = json_object(request.body);
  // The default iterator only fills the type when there is no body; the next line tests body
  // first, so it is never compared or read.
  const auto id = body ? body->find("sessionId") : nlohmann::json::const_iterator{};
  if (!body || id == body->end() || !id->is_string() || !valid_sign_in_id(id->get<std::string>())) {
    answer_error(response, 400, "sessionId must be a UUID");
    return;
  }
  // One reading of the clock serves the expiry, the store call and the wait below, so they agree
  // with each other.
  const Millis now = now_ms();
  const Millis lifetime = std::chrono::milliseconds(settings.sign_in_lifetime).count();
  auto opened = settings.store.open_sign_in(
      sign_in_digest(id->get<std::string>()), client_network(request.remote_addr), now + lifetime,
      now, PendingLimits{.total = kMaxPendingSignIns, .per_client = settings.sign_ins_per_address});
  if (!opened) {
    storage_failed(response, opened.error());
    return;
  }
  switch (opened->outcome) {
    case OpenOutcome::opened:
      break;
    case OpenOutcome::full:
      answer_error(response, 503, "too many sign-ins are under way; try again in a few minutes");
      return;
    case OpenOutcome::client_full: {
      // Whole seconds, rounded up, until the first of the address's sign-ins ends at the latest.
      const Millis wait = std::max<Millis>(opened->client_frees_at - now, 1);
      response.set_header("Retry-After", std::to_string((wait + 999) / 1000));
      answer_error(response, 429,
                   "this address has as many sign-ins under way as it may; try again later");
      return;
    }
  }
  answer_json(response, 200, {{"sessionId", *id}, {"status", "pending"}});
}

void sign_in_status(const AuthSettings& settings, const Request& request, Response& response) {
  const std::string id = request.get_param_value("session_id");
  if (!valid_sign_in_id(id)) {
    answer_error(response, 400, "session_id must be a UUID");
    return;
  }
  // The store is asked by digest; the plain id is still needed below, as the sealed token opens
  // only with it.
  auto sign_in = settings.store.sign_in(sign_in_digest(id), now_ms());
  if (!sign_in) {
    storage_failed(response, sign_in.error());
    return;
  }
  switch (sign_in->state) {
    case SignInState::unknown:
      answer_json(response, 404, {{"status", "unknown"}});
      return;
    case SignInState::pending:
      answer_json(response, 200, {{"status", "pending"}});
      return;
    case SignInState::expired:
      answer_json(response, 200, {{"status", "expired"}});
      return;
    case SignInState::complete:
      if (auto token = open_sealed_token(sign_in->sealed_token, id)) {
        answer_json(response, 200, {{"status", "complete"}, {"token", *token}});
      } else {
        // The id has matched a completed row by now, so a token that does not open is treated as a
        // storage problem, not as the client's mistake.
        storage_failed(response, "a completed sign-in's token does not open");
      }
      return;
  }
}

// Checks only the form of the id and does not ask the store, so an unknown or expired sign-in
// still gets the form and is turned away when it is posted.
void sign_in_form(const AuthSettings& settings, const Request& request, Response& response) {
  add_page_headers(response);
  const std::string id = request.get_param_value("session_id");
  if (!valid_sign_in_id(id)) {
    answer_html(response, 400, problem_page("this sign-in link has no valid session id."));
    return;
  }
  answer_html(response, 200, sign_in_page(id, settings.passphrase.has_value()));
}

// The browser's counterpart of storage_failed: the problem goes to the log and the page shows only
// a general text.
void sign_in_failed(Response& response, const std::string& problem) {
  log_store_failure(problem);
  answer_html(response, 500, problem_page("the service could not sign you in. try again."));
}

void answer_expired(Response& response) {
  answer_html(response, 410, problem_page("this sign-in has expired. start again from kestul."));
}

void answer_already_complete(Response& response) {
  answer_html(response, 409,
              problem_page("this sign-in is already complete. you can return to kestul."));
}

// Answers a passphrase that may not sign in; false for one that may.
bool refused_passphrase(const PassphraseVerdict& verdict, Response& response) {
  using Kind = PassphraseVerdict::Kind;
  switch (verdict.kind) {
    case Kind::right:
      return false;
    case Kind::too_early:
      response.set_header("Retry-After", std::to_string(verdict.wait.count()));
      answer_html(response, 429, too_early_page(verdict.wait));
      return true;
    case Kind::wrong:
      answer_html(response, 403, wrong_passphrase_page(verdict.tries_left));
      return true;
    case Kind::expired:
      answer_expired(response);
      return true;
    case Kind::already_complete:
      answer_already_complete(response);
      return true;
  }
  // A kind outside the list counts as refused, so it cannot lead to a token.
  return true;
}

// Checks run from cheap to costly: the id's form, the account's form, then the passphrase gate. A
// token is made only after all three have passed.
void complete_sign_in(const AuthSettings& settings, PassphraseGate& passphrase,
                      const Request& request, Response& response) {
  add_page_headers(response);
  const std::string id = request.get_param_value("session_id");
  const std::string account = request.get_param_value("account");
  if (!valid_sign_in_id(id)) {
    answer_html(response, 400, problem_page("this sign-in has no valid session id."));
    return;
  }
  // Before the passphrase: once a sign-in's tries are spent, no answer may tell a right
  // passphrase from a wrong one.
  if (!valid_account(account)) {
    answer_html(response, 400,
                problem_page("name the account with up to 64 letters, digits and . _ @ + -"));
    return;
  }
  const std::string digest = sign_in_digest(id);
  auto verdict =
      passphrase.check(digest, request.remote_addr, request.get_param_value("passphrase"));
  if (!verdict) {
    sign_in_failed(response, verdict.error());
    return;
  }
  if (refused_passphrase(*verdict, response)) {
    return;
  }
  // The page never shows this token. The store gets its digest, by which later requests are
  // recognised, and a sealed copy, which the desktop's poll opens with the id.
  const std::string token = new_token();
  auto outcome = settings.store.complete_sign_in(digest, account, token_digest(token),
                                                 seal_token(token, id), now_ms());
  if (!outcome) {
    sign_in_failed(response, outcome.error());
    return;
  }
  // The store decides again here, since the sign-in may have expired or been completed by another
  // request after the passphrase check.
  switch (*outcome) {
    case CompleteOutcome::completed:
      answer_html(response, 200, signed_in_page());
      return;
    case CompleteOutcome::expired:
      answer_expired(response);
      return;
    case CompleteOutcome::already_complete:
      answer_already_complete(response);
      return;
  }
}

void answer_unknown_key(Response& response) {
  answer_error(response, 401, "unknown or revoked api key");
}

// A revocation is made with a live token, which its head alone shows: one without is refused
// before its body is read.
bool admit_revocation(const AuthSettings& settings, const Request& request, Response& response) {
  const std::string key = request.get_header_value("x-api-key");
  if (key.empty()) {
    answer_unknown_key(response);
    return false;
  }
  // Two layers: a failed Result means the store broke and answers 500, while an empty optional
  // means no live token and answers 401.
  auto account = settings.store.token_account(token_digest(key));
  if (!account) {
    storage_failed(response, account.error());
    return false;
  }
  if (!*account) {
    answer_unknown_key(response);
    return false;
  }
  return true;
}

void revoke(const AuthSettings& settings, const Request& request, Response& response) {
  const auto body = json_object(request.body);
  // A missing body or scope becomes a JSON null, which equals neither text, so both end in the 400
  // below along with values of other types.
  const auto scope = body ? body->value("scope", nlohmann::json()) : nlohmann::json();
  if (scope != "self" && scope != "all-other") {
    answer_error(response, 400, R"(scope must be "self" or "all-other")");
    return;
  }
  // The token was live at the head; a revocation meanwhile may have taken it since.
  const std::string key = request.get_header_value("x-api-key");
  auto revoked = settings.store.revoke(
      token_digest(key), scope == "self" ? RevokeScope::self : RevokeScope::all_other);
  if (!revoked) {
    storage_failed(response, revoked.error());
    return;
  }
  if (!*revoked) {
    answer_unknown_key(response);
    return;
  }
  // The first star unwraps the Result, the second the optional, which was found filled above.
  answer_json(response, 200, {{"revoked", **revoked}});
}

}  // namespace

void add_auth_routes(Router& router, const AuthSettings& settings) {
  // The outer lambda refers to settings only while routes are being added; each handler keeps its
  // own copy. That copy still holds a reference to the store, which must outlive the router's
  // handlers.
  const auto bind = [&settings](auto handler) {
    return [settings, handler](const Request& request, Response& response) {
      handler(settings, request, response);
    };
  };
  // One gate for all completions: copies of the handler share it through the pointer, so they do
  // not each start with a gate of their own.
  auto passphrase = std::make_shared<PassphraseGate>(settings.store, settings.passphrase);
  router.post("/api/auth/session", bind(open_sign_in));
  router.get("/api/auth/status", bind(sign_in_status));
  router.get("/auth", bind(sign_in_form));
  router.post("/auth/complete", [settings, passphrase](const Request& request, Response& response) {
    complete_sign_in(settings, *passphrase, request, response);
  });
  router.post("/api/auth/revoke", bind(revoke),
              [settings](const Request& request, Response& response) {
                return admit_revocation(settings, request, response);
              });
}

common::Result<std::optional<std::string>> caller_account(Store& store, const Request& request) {
  std::string token = request.get_header_value("x-api-key");
  const std::string authorization = request.get_header_value("Authorization");
  // A Bearer header wins over x-api-key, even when nothing follows the prefix. The match is
  // case-sensitive, so "bearer x" leaves x-api-key in force.
  if (constexpr std::string_view bearer = "Bearer "; authorization.starts_with(bearer)) {
    token = authorization.substr(bearer.size());
  }
  if (token.empty()) {
    // A successful Result holding no account: a caller without a token is not a failure.
    return std::optional<std::string>{};
  }
  return store.token_account(token_digest(token));
}

}  // namespace service
