// A location's mail through a Google account and the Gmail API. The main program's mail set-up starts gmailsetup
// and switches the location's Gmail path on (`gmservice`); the dispatcher sends through SendGmailEmail.
#pragma once

#include <string>

#include "mail/dispatcher.h"

namespace mail::gmail {

// Lets the user grant the practice's Google application access to an account in the browser, and keeps the account's
// tokens in the location's `vemail` row. The account's address, or an empty text when the set-up did not come
// through.
std::string gmailsetup(runtime::Context& ctx);

// A valid access token for the current location, or an empty text.
std::string RefreshToken(runtime::Context& ctx);

// Sends the message to `mail.recipients` as one address, with the copy recipients as copies and every attachment
// that exists. True when Gmail took it; `status` says the same.
bool SendGmailEmail(runtime::Context& ctx, const Mail& mail, bool& status);

// The account's address, or an empty text.
std::string GetUserInfo(runtime::Context& ctx, const std::string& accessToken);

// Keeps the tokens of a token answer; false when the answer is no JSON, or the row or its lock is missing.
bool UpdateEmailTable(runtime::Context& ctx, const std::string& response, const std::string& address);

}  // namespace mail::gmail
