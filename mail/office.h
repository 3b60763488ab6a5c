// A location's mail through an Office 365 account and Microsoft Graph: the twin of gmail.h. The main program's mail
// set-up starts officemailsetup and switches the location's Office 365 path on (`mcservice`).
#pragma once

#include <filesystem>
#include <string>

#include "mail/dispatcher.h"

namespace mail::office {

// Lets the user grant the practice's application access to an account in the browser and keeps its tokens. The
// account's address, or an empty text.
std::string officemailsetup(runtime::Context& ctx);

// A valid access token for the current location, or an empty text.
std::string RefreshToken(runtime::Context& ctx);

// Sends the message as the signed-in account; the sender's address and name are not used. True when Graph took it
// (status 202); `status` says the same.
bool SendOfficeEmail(runtime::Context& ctx, const Mail& mail, bool& status);

// The account's `mail`, or its `userPrincipalName` when that is empty; an empty text on failure.
std::string GetUserInfo(runtime::Context& ctx, const std::string& accessToken);

// Keeps the tokens of a token answer; false when the answer is no JSON, or the row or its lock is missing.
bool UpdateEmailTable(runtime::Context& ctx, const std::string& response, const std::string& address);

// The Base64 text of the file's bytes; an empty text when it is missing or cannot be read.
std::string Base64EncodeFile(const std::filesystem::path& file);

}  // namespace mail::office
