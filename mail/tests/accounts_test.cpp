// The Gmail and Office 365 accounts: sign-in in the browser, tokens, refresh and sends, against the fake provider.
#include "mail/gmail.h"
#include "mail/office.h"
#include "mail/tests/mail_fixture.h"
#include "platform/crypto.h"
#include "platform/json.h"
#include "platform/loopback_listener.h"
#include "runtime/configuration.h"
#include "runtime/encryption.h"
#include "testkit/fake_oauth.h"
#include "testkit/loopback_port.h"
#include "testkit/test_browser.h"

namespace mail::test {
namespace {

using namespace std::chrono_literals;
using runtime::Context;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testkit::FakeOAuthProvider;
using testkit::TestBrowser;

// The parameter of the suites: the functions of one account and the texts it shows, so that one
// test body runs for both providers. The function pointers require the two namespaces to keep the
// same signatures.
struct Account {
  std::string name;
  FakeOAuthProvider::Kind kind;
  std::string prefix;  // of the vemail fields
  std::string (*setUp)(Context&);
  std::string (*refresh)(Context&);
  bool (*update)(Context&, const std::string&, const std::string&);
  std::string denied, failed, startFailed, noAccessToken;
};

const Account kGmail{"Gmail",
                     FakeOAuthProvider::Kind::Google,
                     "gm",
                     gmail::gmailsetup,
                     gmail::RefreshToken,
                     gmail::UpdateEmailTable,
                     "OAuth2 authorization was denied.",
                     "OAuth2 failed to complete.",
                     "Error At Start Auth",
                     "Can not get the access token"};
// `denied` and `failed` hold the same text here, so only the Gmail run can tell a refused consent
// from a failed sign-in by its message.
const Account kOffice{"Office365",
                      FakeOAuthProvider::Kind::Microsoft,
                      "mc",
                      office::officemailsetup,
                      office::RefreshToken,
                      office::UpdateEmailTable,
                      "OAuth2 failed or was denied.",
                      "OAuth2 failed or was denied.",
                      "Authentication fail!",
                      "Cannot get the access token"};

// Points the account under test at a fake provider, a test browser and a free loopback port.
// Sign-in, token and API addresses are all the fake's, so its request records cover the whole
// exchange. Only the application of the current parameter is set up.
class Accounts : public MailFixture, public testing::WithParamInterface<Account> {
 protected:
  Accounts() {
    ctx.installation().http = provider.clientSettings();
    runtime::MailInstallation& mail = ctx.installation().mail;
    (GetParam().kind == FakeOAuthProvider::Kind::Google ? mail.google : mail.microsoft) = {
        .clientId = provider.clientId,
        .clientSecret = provider.clientSecretSetting(),
        .signInAddress = provider.address(),
        .tokenAddress = provider.address(),
        .apiAddress = provider.address(),
        .redirectPort = redirect.number()};
    mail.website = "https://maker.example";
    ctx.openBrowser = browser.opener();
    // `emailuser` belongs to neither account; its value shows later that storing tokens leaves the
    // row's other fields alone.
    practice.add("vemail", {{"emailuser", "kept"}});
  }

  // "retoken" becomes "gmretoken" for Gmail and "mcretoken" for Office 365.
  std::string field(const std::string& name) const { return GetParam().prefix + name; }
  testkit::Record row() const { return practice.row("vemail"); }
  // A token as the row keeps it, decrypted.
  std::string stored(const std::string& name) const {
    // The cast is needed because this method is const while the decryption takes a Context that is
    // not.
    return runtime::TessorDecryptString(const_cast<Context&>(ctx), row()[field(name)].text());
  }
  // Counts the exchange of the sign-in code as well as the refreshes, since both go to the token
  // path.
  size_t tokenRequests() const { return provider.requests(provider.tokenPath()).size(); }

  // Declared before the browser, which takes its client settings from it; members are built in the
  // order of their declaration.
  FakeOAuthProvider provider{GetParam().kind};
  TestBrowser browser{provider.clientSettings()};
  testkit::LoopbackPort redirect;
};

// Follows one account from consent through storage to its first refresh. The steps build on each
// other: the clock only moves forward, and the request counts include the earlier steps.
TEST_P(Accounts, TheSignInEndsWithTheTokensStored) {
  EXPECT_EQ(GetParam().setUp(ctx), "rooms@practice.example");
  ASSERT_EQ(browser.opened.size(), 1u);
  // Encoded, because the address travels as a parameter inside the authorization address.
  const std::string redirectUri = platform::urlEncode("http://127.0.0.1:" + std::to_string(redirect.number()) + "/");
  EXPECT_THAT(browser.opened[0], AllOf(HasSubstr("code_challenge_method=S256"), HasSubstr("&state="),
                                       HasSubstr("redirect_uri=" + redirectUri)));
  EXPECT_THAT(browser.page(), AllOf(HasSubstr("Thank you for allowing access."),
                                    HasSubstr("content=\"0;url=https://maker.example/callback\"")));

  // The field's name stands before the token in the decrypted text, hence the prefix in the
  // expected value.
  EXPECT_EQ(stored("retoken"), field("retoken") + provider.refreshToken());
  EXPECT_EQ(stored("actoken"), field("actoken") + provider.accessToken());
  EXPECT_THAT(row(), testkit::Holds({{field("email"), "rooms@practice.example"},
                                     {field("acexpire"), "2026-12-21 17:11:05"},
                                     {"emailuser", "kept"}}));
  EXPECT_TRUE(wasShown("OAuth2 authorization granted for email rooms@practice.example"));

  // The access token serves until 300 seconds before its end, and is refreshed from then on.
  EXPECT_EQ(GetParam().refresh(ctx), provider.accessToken());
  // One second before the stored time the old token must still serve, without a request; the
  // single request counted is the exchange of the code.
  program.clock.set(testkit::dateTime("2026-12-21 17:11:04"));
  EXPECT_EQ(GetParam().refresh(ctx), provider.accessToken());
  EXPECT_EQ(tokenRequests(), 1u);
  // Kept before the refresh, because the provider then reports its newer token.
  const std::string first = provider.accessToken();
  // The limit belongs to the refresh: at exactly the stored time a new token is fetched.
  program.clock.set(testkit::dateTime("2026-12-21 17:11:05"));
  const std::string next = GetParam().refresh(ctx);
  EXPECT_NE(next, first);
  EXPECT_EQ(next, provider.accessToken());
  EXPECT_EQ(tokenRequests(), 2u);
  // The provider has issued a new refresh token with this answer, and it must replace the old one
  // or the next refresh would use a stale token.
  EXPECT_EQ(stored("retoken"), field("retoken") + provider.refreshToken());
  // The stored time is already the early one: 17:11:05 plus 3600 seconds of life, less the 300 in
  // reserve, is 18:06:05.
  EXPECT_THAT(row(), testkit::Holds({{field("acexpire"), "2026-12-21 18:06:05"}}));
}

// A refresh answer without a refresh token leaves the account linked; a token kept in clear still serves.
TEST_P(Accounts, ARefreshWithoutANewRefreshTokenKeepsTheStoredOne) {
  ASSERT_FALSE(GetParam().setUp(ctx).empty());
  const std::string refreshToken = provider.refreshToken();
  provider.rotateRefreshTokens(false);
  // A time before the test's clock forces the next call to refresh instead of handing out the
  // stored access token.
  practice.update("vemail", {}, {{field("acexpire"), "2026-12-21 16:00:00"}});
  std::string accessToken = GetParam().refresh(ctx);
  EXPECT_EQ(accessToken, provider.accessToken());
  EXPECT_EQ(stored("retoken"), field("retoken") + refreshToken);

  // Writes the token without encryption or field name. As the answer brings no new refresh token,
  // the clear text must still be in the row afterwards.
  practice.update("vemail", {}, {{field("retoken"), refreshToken}, {field("acexpire"), "2026-12-21 16:00:00"}});
  accessToken = GetParam().refresh(ctx);
  EXPECT_EQ(accessToken, provider.accessToken());
  EXPECT_EQ(row()[field("retoken")], refreshToken);

  // The provider does not know this token, so the refresh fails; the caller gets an empty text and
  // the user the account's own message.
  practice.update("vemail", {}, {{field("retoken"), "refresh-revoked"}, {field("acexpire"), "2026-12-21 16:00:00"}});
  EXPECT_EQ(GetParam().refresh(ctx), "");
  EXPECT_TRUE(wasShown(GetParam().noAccessToken));
}

// Runs four ways for a sign-in to fail, in one fixture. Each must show its message, leave the
// row's token and address fields empty and never reach the token path.
TEST_P(Accounts, ASignInThatDoesNotComeThroughStoresNothing) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string message, page;
  };
  // Lives outside the loop and is not released between cases, so the port stays taken until the
  // test ends. The case that fills it must therefore remain the last.
  std::optional<platform::LoopbackListener> blocker;
  const Case cases[] = {
      {"consent denied", [&] { provider.denyConsent(); }, GetParam().denied, "The app will not have access."},
      {"another state", [&] { browser.behaviour = TestBrowser::Behaviour::ForgeState; }, GetParam().failed,
       "The app will not have access."},
      {"browser closed", [&] { browser.behaviour = TestBrowser::Behaviour::Close; }, "No response from the browser!",
       ""},
      {"port taken", [&] { blocker.emplace(redirect.number()); }, GetParam().startFailed, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Messages, slept time, consent and browser behaviour are set back before arrange() runs;
    // otherwise a case could pass on what an earlier one left behind.
    program.shown.clear();
    program.clock.slept = 0ms;
    provider.denyConsent(false);
    browser.behaviour = TestBrowser::Behaviour::Follow;
    test.arrange();
    EXPECT_EQ(GetParam().setUp(ctx), "");
    EXPECT_TRUE(wasShown(test.message));
    const std::string page = browser.page();
    if (test.page.empty()) {
      // No page is expected where the browser never came back or the listener could not start.
      EXPECT_THAT(page, IsEmpty());
    } else {
      EXPECT_THAT(page, AllOf(HasSubstr(test.page), HasSubstr("url=https://maker.example/callbackDeny")));
    }
    // Only the closed browser makes the sign-in wait, and it gives up after 30 seconds counted on
    // the test's clock. The other cases must fail without sleeping.
    EXPECT_EQ(program.clock.slept, test.name == "browser closed" ? 30000ms : 0ms);
    EXPECT_THAT(row(), testkit::Holds({{field("retoken"), ""}, {field("actoken"), ""}, {field("email"), ""}}));
  }
  // Checked over all four cases: even the forged state, which does come back to the listener, must
  // be turned down before a code is exchanged.
  EXPECT_EQ(tokenRequests(), 0u);
}

// The tokens are kept although the user record did not come; the address stays as it was.
TEST_P(Accounts, ASignInWithoutTheUserRecordKeepsTheStoredAddress) {
  // An address is put in the row first, so that overwriting it with an empty text would show.
  practice.update("vemail", {}, {{field("email"), "old@example.com"}});
  provider.failUserInfo();
  EXPECT_EQ(GetParam().setUp(ctx), "");
  // Only the part of the message that both accounts share is compared; the Office 365 text goes on
  // with "Microsoft Graph API.".
  EXPECT_TRUE(wasShown("Cannot get user info from"));
  EXPECT_EQ(row()[field("email")], "old@example.com");
  EXPECT_EQ(stored("retoken"), field("retoken") + provider.refreshToken());
}

// Calls the storing function directly with a made-up answer, without a sign-in. The refusals come
// first and the success last, so that the row can be checked as untouched in between.
TEST_P(Accounts, TokensAreKeptOnlyInTheLocationsRowUnderItsLock) {
  const std::string answer = R"({"access_token": "a1", "refresh_token": "r1", "expires_in": 3600})";
  EXPECT_FALSE(GetParam().update(ctx, "not json", ""));
  EXPECT_TRUE(wasShown("access token response"));

  // The lock is held through the session `other` until closeAll; the update must give up instead
  // of writing past it.
  holdFirstRow("vemail");
  EXPECT_FALSE(GetParam().update(ctx, answer, "x@example.com"));
  other.closeAll();
  // No row belongs to this location, so there is nowhere to store the tokens, and the existing row
  // must not be taken in its place.
  ctx.slocation_ = "NTH";
  EXPECT_FALSE(GetParam().update(ctx, answer, "x@example.com"));
  EXPECT_THAT(row(), testkit::Holds({{field("retoken"), ""}, {field("email"), ""}}));

  ctx.slocation_ = runtime::kAllLocations;
  // The empty address stands for an answer without one: the tokens are stored and the address
  // field keeps its value, here empty.
  EXPECT_TRUE(GetParam().update(ctx, answer, ""));
  EXPECT_EQ(stored("retoken"), field("retoken") + "r1");
  EXPECT_EQ(row()[field("email")], "");
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique
// within a suite; "Office365" therefore has no blank.
const auto kAccountName = [](const testing::TestParamInfo<Account>& param) { return param.param.name; };
INSTANTIATE_TEST_SUITE_P(Mail, Accounts, testing::Values(kGmail, kOffice), kAccountName);

// A linked account sends through the dispatcher, whatever SENDEMAIL says.
class Sends : public Accounts {
 protected:
  Sends() {
    // The length is given because the text contains a zero byte: without it the string would end
    // after "%PDF", 4 bytes instead of 6. The last byte is no valid UTF-8, so a text conversion of
    // attachments would show too.
    practice.writeFile("Rx.pdf", std::string("%PDF\0\xff", 6));
    practice.writeFile("Note.txt", "note");
    runtime::quorlexconfig(ctx);
    // Set after quorlexconfig, through the object that is used from then on.
    ctx.oquorlex_->fsendemail = false;
  }

  // Each oddity is a check: blanks around the recipient and subject, a byte \xeb outside ASCII, a
  // file that does not exist between two that do, and two copies. Both accounts get the same
  // message, so their differences show in the expected results.
  Mail message() const {
    return {.recipients = " a@example.com ",
            .subject = " Your spectacles ",
            .body = "<html lang=\"en\"><body>Dear Zo\xeb</body></html>",
            .attachments = "Rx.pdf, Missing.doc, Note.txt",
            .senderAddress = " rooms@practice.example ",
            .senderName = "Rooms",
            .copies = "b@example.com; c@example.com"};
  }

  void link(std::initializer_list<std::pair<const char*, bool>> services) {
    // A failed ASSERT leaves only this helper, not the test that called it; the services then stay
    // off and the test's own checks fail. It also obliges the function to return void.
    ASSERT_FALSE(GetParam().setUp(ctx).empty());
    for (const auto& [service, on] : services) practice.update("vemail", {}, {{service, on}});
  }
};

// Separate suites, because Gmail is sent a MIME message and Graph a JSON request, so the expected
// results have nothing in common.
class GmailSends : public Sends {};
class OfficeSends : public Sends {};

TEST_P(GmailSends, AMessageArrivesWhole) {
  // Both services are on, which shows that the dispatcher prefers Gmail.
  link({{"gmservice", true}, {"mcservice", true}});
  bool status = false;
  EXPECT_TRUE(vemailsend(ctx, message(), status));
  EXPECT_TRUE(status);
  const auto sent = provider.sent();
  ASSERT_EQ(sent.size(), 1u);
  const testkit::MimeSummary read = testkit::summarizeMime(sent[0]);
  EXPECT_THAT(read.defects, IsEmpty());
  // The subject's trailing blank survives here, while the Office 365 request has it trimmed.
  EXPECT_EQ(read.headers.at("subject"), "Your spectacles ");  // a reader drops the blank after the colon
  EXPECT_EQ(read.headers.at("from"), "Rooms <rooms@practice.example>");
  // The display name is the recipient text as given, blanks included and so in quotes; only the
  // address itself is trimmed.
  EXPECT_EQ(read.headers.at("to"), "\" a@example.com \" <a@example.com>");
  EXPECT_EQ(read.headers.at("cc"), "\"b@example.com\" <b@example.com>, \"c@example.com\" <c@example.com>");
  EXPECT_EQ(read.bodyType, "text/html");
  // The single byte \xeb arrives as its UTF-8 form, \xc3\xab.
  EXPECT_EQ(read.body, "<html lang=\"en\"><body>Dear Zo\xc3\xab</body></html>");
  ASSERT_EQ(read.attachments.size(), 2u);
  EXPECT_EQ(read.attachments[0].content, std::string("%PDF\0\xff", 6));
  EXPECT_EQ(read.attachments[1].name, "Note.txt");

  // Without a refresh token the dispatcher refuses at once.
  practice.update("vemail", {}, {{"gmretoken", ""}});
  EXPECT_FALSE(vemailsend(ctx, message(), status));
  EXPECT_TRUE(wasShown("Can not find the Gmail refresh token"));
  // Still the one message from before, so the refused send did not reach the provider.
  EXPECT_EQ(provider.sent().size(), 1u);
}

TEST_P(OfficeSends, AMessageArrivesWhole) {
  link({{"mcservice", true}});
  bool status = false;
  EXPECT_TRUE(vemailsend(ctx, message(), status));
  EXPECT_TRUE(status);
  const auto sent = provider.sent();
  ASSERT_EQ(sent.size(), 1u);
  // Built in the same order as the request, because the comparison is of the compact text, where
  // the order of members counts.
  platform::Json expected = platform::Json::object();
  expected.set("message.subject", "Your spectacles");
  expected.set("message.body.contentType", "HTML");
  expected.set("message.body.content", "<html lang=\"en\"><body>Dear Zo\xc3\xab</body></html>");
  expected.set("message.toRecipients[0].emailAddress.address", "a@example.com");
  expected.set("message.ccRecipients[0].emailAddress.address", "b@example.com");
  expected.set("message.ccRecipients[1].emailAddress.address", "c@example.com");
  // Missing.doc leaves no gap in the numbering: Note.txt, third in the list, is attachment 1.
  for (const auto& [index, name, content] :
       {std::tuple("0", "Rx.pdf", std::string("%PDF\0\xff", 6)), std::tuple("1", "Note.txt", std::string("note"))}) {
    platform::Json& attachment =
        expected.set(std::string("message.attachments[") + index + "]", platform::Json::object());
    attachment.append("name", name);
    attachment.append("contentBytes", platform::base64Encode(content));
    attachment.append("@odata.type", "#microsoft.graph.fileAttachment");
  }
  EXPECT_EQ(sent[0], expected.compact());

  // The access token has not run out yet, but without a refresh token the account no longer counts
  // as linked.
  practice.update("vemail", {}, {{"mcretoken", ""}});
  EXPECT_FALSE(vemailsend(ctx, message(), status));
  EXPECT_TRUE(wasShown("Can not find the Office 365 refresh token"));
}

TEST_P(OfficeSends, AnAccountWithoutMailGoesByItsPrincipalName) {
  // The first argument is the account's `mail`, left empty so that the principal name must be both
  // returned and stored.
  provider.account("", "owner@practice.onmicrosoft.example");
  EXPECT_EQ(GetParam().setUp(ctx), "owner@practice.onmicrosoft.example");
  EXPECT_EQ(row()["mcemail"], "owner@practice.onmicrosoft.example");
}

INSTANTIATE_TEST_SUITE_P(Mail, GmailSends, testing::Values(kGmail), kAccountName);
INSTANTIATE_TEST_SUITE_P(Mail, OfficeSends, testing::Values(kOffice), kAccountName);

}  // namespace
}  // namespace mail::test
