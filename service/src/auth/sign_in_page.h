#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "http/response.h"

namespace service {

// The pages a person sees in the browser while signing in. There is no identity provider: the
// person names the account, and with a passphrase configured also gives it.
std::string sign_in_page(std::string_view sign_in_id, bool asks_passphrase);
std::string signed_in_page();
std::string problem_page(std::string_view text);
// A wrong passphrase, with the tries its sign-in takes still (none: it has ended).
std::string wrong_passphrase_page(int tries_left);
// Wrong passphrases from the person's address: the next guess has to wait.
std::string too_early_page(std::chrono::seconds wait);

// The headers every sign-in page goes out with: the URL holds the sign-in id, so no referrer,
// and the page loads nothing and is framed nowhere.
void add_page_headers(Response& response);

}  // namespace service
