/*
 * Builds the sign-in pages as complete HTML strings, with no templates or outside files. Each
 * public function composes a body and passes it to one shared frame, which adds the title and the
 * styles. The frame inserts what it gets unchanged, so text from outside has to be escaped before
 * it arrives there. The headers are set apart from the pages, on the response that carries them.
 */
#include "auth/sign_in_page.h"

namespace service {
namespace {

// Replaces the five characters that can end a text or a quoted attribute value, so the result fits
// both places. Input is read once, so the & of an entity just written is not escaped again: a<b
// becomes a&lt;b.
std::string escape_html(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Title and body go in as markup, unescaped; callers pass fixed text or text they have escaped
// themselves.
std::string page(std::string_view title, std::string_view body) {
  std::string html = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>kestul — )";
  html += title;
  html += R"(</title>
<style>
body{font-family:system-ui,sans-serif;max-width:26rem;margin:4rem auto;padding:0 1rem;line-height:1.5;color:#1d1d1f}
h1{font-size:1.25rem;font-weight:600}
label{display:block;margin:1rem 0 .25rem}
input{box-sizing:border-box;width:100%;font-size:1rem;padding:.5rem;border:1px solid #999;border-radius:0}
button{margin-top:1.25rem;font-size:1rem;padding:.5rem 1.5rem;border:1px solid #1d1d1f;background:#1d1d1f;color:#fff;border-radius:0;cursor:pointer}
.note{color:#666;font-size:.875rem}
</style>
</head>
<body>
<h1>kestul — )";
  html += title;
  html += "</h1>\n";
  html += body;
  html += "\n</body>\n</html>\n";
  return html;
}

}  // namespace

std::string sign_in_page(std::string_view sign_in_id, bool asks_passphrase) {
  // The first raw string stops inside the attribute, after its opening quote, and the next one
  // begins with the closing quote, so the escaped id stands between them.
  std::string form = R"(<p>sign in to kestul on this device.</p>
<form method="post" action="/auth/complete">
<input type="hidden" name="session_id" value=")" +
                     escape_html(sign_in_id) + R"(">
<label for="account">account</label>
<input id="account" name="account" required autofocus maxlength="64" autocomplete="username"
 pattern="[A-Za-z0-9._@+\-]+" title="letters, digits and . _ @ + -">
)";
  // Without a configured passphrase the field is left out altogether: it is marked required, and
  // the browser would not submit the form with it empty.
  if (asks_passphrase) {
    form += R"(<label for="passphrase">passphrase</label>
<input id="passphrase" name="passphrase" type="password" required autocomplete="current-password">
)";
  }
  form += R"(<button type="submit">sign in</button>
</form>
<p class="note">the account is created the first time it signs in.</p>)";
  return page("sign in", form);
}

std::string signed_in_page() {
  return page("signed in", "<p>you are signed in. you can return to kestul now.</p>");
}

// Takes plain text, not markup: a tag in it would show up as written.
std::string problem_page(std::string_view text) {
  return page("sign-in problem", "<p>" + escape_html(text) + "</p>");
}

std::string wrong_passphrase_page(int tries_left) {
  // Zero gets a text of its own, since going back to the form is no use once the sign-in has
  // ended.
  if (tries_left == 0) {
    return problem_page(
        "that passphrase is not right, and that was the last try: this sign-in has ended. start "
        "again from kestul.");
  }
  return problem_page("that passphrase is not right. " + std::to_string(tries_left) +
                      (tries_left == 1 ? " more try" : " more tries") +
                      " for this sign-in: go back and try again.");
}

std::string too_early_page(std::chrono::seconds wait) {
  return problem_page("too many wrong passphrases from your address. wait " +
                      std::to_string(wait.count()) + " s, then go back and try again.");
}

void add_page_headers(Response& response) {
  // The style block in the page needs 'unsafe-inline', and the form needs 'self' to post to
  // /auth/complete. form-action and frame-ancestors do not fall back to default-src, so they have
  // to be named.
  response.set_header("Content-Security-Policy",
                      "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                      "frame-ancestors 'none'");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("X-Content-Type-Options", "nosniff");
}

}  // namespace service
