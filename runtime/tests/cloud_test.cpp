/*
 * Checks the path of a cloud call from the installation's settings to the log entries that report
 * it. The key comes from the environment or a key file and decrypts the stored URL and token,
 * which cloudPost and cloudRetrieve use to call a fake server. The fixtures build on each other:
 * CloudSettings supplies the key and three locations, and CloudCall adds the server, its CA file
 * and the stored options. Tests that need other settings for a run start a second program on the
 * same practice folder.
 */
#include "runtime/cloud.h"

#include "runtime/encryption.h"
#include "runtime/installation.h"
#include "runtime/json_text.h"
#include "runtime/tables.h"
#include "testkit/fake_cloud.h"
#include "testkit/practice_fixture.h"
#include "testkit/temp_dir.h"

namespace runtime {
namespace {

using namespace std::chrono_literals;
using testing::_;
using testing::AllOf;
using testing::AnyOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;
using testing::ThrowsMessage;
using testkit::CloudAnswer;

// Sixty-four hexadecimal digits give the 32 bytes of an AES-256 key. The plain text of a stored
// setting starts with the setting's name: the 8 characters of AppToken and the 6 of secret make
// 14, which padding fills to one 16-byte block, or 32 digits.
constexpr char kKey[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// "AppTokensecret" under that key, by `openssl enc -aes-256-ecb`.
constexpr char kStoredToken[] = "8884C4E62B358C33AF59B9CF335255DE";

TEST(Installation, IsReadFromTheEnvironment) {
  const Installation unset = readInstallation({{"QUORLEX_SFTP_PORT", ""}, {"QUORLEX_LOOPBACK_HTTP", "NO"}});
  EXPECT_EQ(unset.transferServer.port, 22);
  EXPECT_FALSE(unset.http.allowLoopbackHttp);
  // One setting bounds both the HTTP body and the transferred file; unset, it is 16 << 20, or
  // 16777216 bytes.
  EXPECT_EQ(std::tie(unset.http.largestBody, unset.transferServer.largestFile),
            std::tuple(std::uint64_t{16 << 20}, std::uint64_t{16 << 20}));

  const Installation set = readInstallation({{"QUORLEX_SFTP_HOST", "files.example"},
                                             {"QUORLEX_SFTP_PORT", "2222"},
                                             {"QUORLEX_SFTP_HOST_KEY", "ssh-ed25519 AAAA"},
                                             {"QUORLEX_HTTP_CONNECT_TIMEOUT_MS", "1500"},
                                             {"QUORLEX_HTTP_TIMEOUT_MS", "9000"},
                                             {"QUORLEX_LOOPBACK_HTTP", "yes"},
                                             {"QUORLEX_MAX_DOWNLOAD_BYTES", "99999999999"}});
  EXPECT_EQ(std::tie(set.transferServer.host, set.transferServer.port, set.transferServer.hostKey),
            std::tuple("files.example", 2222, "ssh-ed25519 AAAA"));
  EXPECT_EQ(std::tie(set.http.connectTimeout, set.http.totalTimeout, set.http.allowLoopbackHttp),
            std::tuple(1500ms, 9s, true));
  EXPECT_EQ(std::tie(set.http.largestBody, set.transferServer.largestFile),
            std::tuple(std::uint64_t{99999999999}, std::uint64_t{99999999999}));

  // The mail accounts' providers are the public ones unless a setting names another.
  const Installation mail = readInstallation({{"QUORLEX_GOOGLE_CLIENT_ID", "app"},
                                              {"QUORLEX_GOOGLE_TOKEN_URL", "https://127.0.0.1:4443"},
                                              {"QUORLEX_GOOGLE_REDIRECT_PORT", "5000"},
                                              {"QUORLEX_SUPPORT_EMAIL", "help@maker.example"}});
  EXPECT_EQ(std::tie(mail.mail.google.clientId, mail.mail.google.signInAddress, mail.mail.google.tokenAddress,
                     mail.mail.google.redirectPort, mail.mail.supportAddress),
            std::tuple("app", "https://accounts.google.com", "https://127.0.0.1:4443", 5000, "help@maker.example"));
  EXPECT_EQ(
      std::tie(mail.mail.microsoft.tokenAddress, mail.mail.microsoft.apiAddress, mail.mail.microsoft.redirectPort),
      std::tuple("https://login.microsoftonline.com", "https://graph.microsoft.com", 3017));

  // A timeout has to be a whole positive number without a unit. The last value is too large for a
  // timeout, though the same digits are accepted above as a byte limit. The message must name the
  // setting.
  for (const char* bad : {"0", "-1", "9s", "99999999999"}) {
    EXPECT_THAT(
        [&] {
          readInstallation({{"QUORLEX_HTTP_TIMEOUT_MS", bad}});
        },
        ThrowsMessage<std::runtime_error>(HasSubstr("QUORLEX_HTTP_TIMEOUT_MS")))
        << bad;
  }
}

using Encryption = testkit::PracticeFixture;

TEST_F(Encryption, TakesTheKeyFromTheEnvironmentBeforeTheKeyFile) {
  ctx.environment["QUORLEX_KEY_FILE"] = "etc\\Site.key";
  practice.writeFile("etc\\site.key", std::string(kKey) + "\r\n");
  EXPECT_EQ(TessorDecryptString(ctx, kStoredToken), "AppTokensecret");
  EXPECT_EQ(xb::upper(TessorEncryptString(ctx, "AppTokensecret")), kStoredToken);

  // The file still holds the right key, so a changed result shows that the installation's own key
  // goes first.
  ctx.installation().key = std::string(64, 'f');
  EXPECT_NE(TessorDecryptString(ctx, kStoredToken), "AppTokensecret");
}

TEST_F(Encryption, AMissingOrMalformedKeyIsAnErrorOfEncryptionOnlyAndIsNotQuoted) {
  const auto encrypt = [&] { TessorEncryptString(ctx, "AppTokensecret"); };
  // Decryption answers with an empty text both for input that is not encrypted and for a missing
  // key. Encryption raises an error instead, which guarded catches and hands back.
  EXPECT_EQ(TessorDecryptString(ctx, "https://tulo.example/api"), "");
  EXPECT_EQ(TessorDecryptString(ctx, kStoredToken), "");
  EXPECT_EQ(guarded(ctx, encrypt).value().message,
            "The installation key is missing: set QUORLEX_KEY or put the key into 'Quorlex.key'");
  // Adding 1 to the pointer drops the first digit and leaves 63, one too few.
  practice.writeFile("Quorlex.key", kKey + 1);
  EXPECT_EQ(TessorDecryptString(ctx, kStoredToken), "");
  EXPECT_EQ(guarded(ctx, encrypt).value().message,
            "The installation key in 'Quorlex.key' is not 64 hexadecimal digits");
}

using JsonTexts = testkit::PracticeFixture;

TEST_F(JsonTexts, HaveOneFormWhateverTheDateSettings) {
  // Under these settings a date would normally read day first with a two-digit year, and 13:30
  // would read as 01:30. The JSON texts must not follow them.
  session.settings().dates = {.order = xb::DateOrder::Dmy, .century = false, .hours24 = false};
  EXPECT_EQ(GetJsonDate(testkit::date("1998-03-07")), "1998-03-07");
  EXPECT_EQ(GetJsonDateTime(testkit::dateTime("2026-03-07 13:30:00")), "2026-03-07 13:30:00");
  EXPECT_EQ(GetJsonDateTime(testkit::dateTime("2026-03-07 00:00:00")), "2026-03-07 00:00:00");
  EXPECT_EQ(GetJsonDate({}) + GetJsonDateTime({}), "");
  program.clock.set(testkit::dateTime("2027-01-02 15:04:05"));
  EXPECT_EQ(GetJsonTime(ctx), "20270102-150405");
}

class CloudSettings : public testkit::PracticeFixture {
 protected:
  CloudSettings() : PracticeFixture({.locations = {"NTH", "STH", "EST"}}) { ctx.environment["QUORLEX_KEY"] = kKey; }
};

TEST_F(CloudSettings, FallBackOnlyForALocationWithoutARow) {
  // Without a row the token is empty, and the reading itself adds a general row with a blank
  // location.
  EXPECT_EQ(GetJsonToken(ctx, "NTH"), "");
  EXPECT_THAT(practice.row("vIX", {{"name", "apptoken"}}), testkit::Holds({{"location", ""}, {"option1", ""}}));

  // NTH has no row and takes the general one; STH has its own; EST has an empty one, which still
  // counts and stops the fallback. The setting's name is cut off the decrypted text, so
  // AppTokensecret gives secret.
  practice.setOption("AppToken", kStoredToken);
  practice.setOption("AppToken", "own", "STH");
  practice.setOption("AppToken", "", "EST");
  vopendb(ctx, "DE");
  EXPECT_EQ(GetJsonToken(ctx, "NTH"), "secret");
  EXPECT_EQ(GetJsonToken(ctx, "STH"), "own");
  EXPECT_EQ(GetJsonToken(ctx, "EST"), "");
  EXPECT_EQ(session.selectedAlias(), "de");
}

// The settings are read for every call, so each call has what another workstation stored just before it.
TEST_F(CloudSettings, EachReadingSeesTheLastChange) {
  practice.setOption("AppToken", kStoredToken);
  practice.setOption("AppURL", "https://tulo.example/api");
  const auto token = [&] { return GetJsonToken(ctx, "NTH"); };
  EXPECT_EQ(token(), "secret");
  EXPECT_EQ(token(), "secret");
  practice.setOption("AppToken", "changed");
  EXPECT_EQ(token(), "changed");
  practice.setOption("AppToken", "own", "NTH");
  EXPECT_EQ(token(), "own");
  EXPECT_EQ(GetJsonToken(ctx, "STH"), "changed");
  practice.setOption("AppToken", kStoredToken, "NTH");
  EXPECT_EQ(token(), "secret");
  ctx.installation().key = std::string(64, '7');
  EXPECT_EQ(token(), kStoredToken) << "under another key it no longer decrypts";
  EXPECT_EQ(GetJsonAppURL(ctx, "NTH"), "https://tulo.example/api");
}

TEST_F(CloudSettings, AValueThatDoesNotDecryptIsTheValueAndLeavesADebugLineWithoutIt) {
  std::vector<std::string> debugLines;
  ctx.notifier.debugLog = [&](const std::string& text) { debugLines.push_back(text); };
  // Thirty-two hexadecimal digits have the form of one encrypted block, so a token in clear text
  // can look encrypted. It is then used as it stands, and the debug line must not quote it.
  const std::string clearHex(32, 'a');
  practice.setOption("AppToken", clearHex);
  for (const char* key : {kKey, ""}) {
    SCOPED_TRACE(key);
    ctx.installation().key = key;
    debugLines.clear();
    EXPECT_EQ(GetJsonToken(ctx, "NTH"), clearHex);
    EXPECT_THAT(debugLines, ElementsAre("The stored AppToken does not decrypt under the installation's key"));
  }
  practice.setOption("AppToken", kStoredToken);
  EXPECT_EQ(GetJsonToken(ctx, "NTH"), kStoredToken);  // no key: the stored text is all there is
  practice.setOption("AppToken", "clear-token");
  debugLines.clear();
  EXPECT_EQ(GetJsonToken(ctx, "NTH"), "clear-token");
  EXPECT_THAT(debugLines, IsEmpty());
}

TEST_F(CloudSettings, TheBaseUrlEndsAfterItsFirstApi) {
  // The name in front of the address must match in letter case: appurl is not AppURL, so the
  // stored text comes back undecrypted.
  const std::string misnamed = TessorEncryptString(ctx, "appurlhttps://tulo.example/api");
  // The address is cut behind the first path part named api, whatever its letter case:
  // /api/v1/api/ ends at the first one, and the host api.tulo.example does not count. Blanks
  // around the address go too.
  const std::pair<std::string, std::string> cases[] = {
      {TessorEncryptString(ctx, "AppURLhttps://tulo.example/api/v1/api/  "), "https://tulo.example/api"},
      {"  https://tulo.example/au/api/quorlex/patient/", "https://tulo.example/au/api"},
      {"https://api.tulo.example/api/v1", "https://api.tulo.example/api"},
      {"https://tulo.example/API/", "https://tulo.example/API"},
      {misnamed, misnamed},
  };
  for (const auto& [stored, base] : cases) {
    practice.setOption("AppURL", stored);
    EXPECT_EQ(GetJsonAppURL(ctx), base) << stored;
  }
}

class CloudCall : public CloudSettings {
 protected:
  // The members below are built before this body runs, so the server's address is known when it is
  // stored. The options go to the general row, which STH and NTH fall back to.
  CloudCall() {
    ctx.environment["QUORLEX_CA_FILE"] = cloud.caFile();
    practice.setOption("AppURL", cloud.url("/api/v1/"));
    practice.setOption("AppToken", kStoredToken);
  }

  bool post(const std::string& json = "{}") { return cloudPost(ctx, "STH", "bill_record", json, log); }

  testkit::FakeCloud cloud;
  std::vector<std::string> entries;
  LogWriter log = [this](const std::string& text) { entries.push_back(text); };
};

TEST_F(CloudCall, PostsJsonUnderTheTokenOnOneConnection) {
  EXPECT_TRUE(post(R"({"name":"Zoë"})"));
  EXPECT_TRUE(post());
  const auto requests = cloud.requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].method + " " + requests[0].path, "POST /api/quorlex/bill_record/");
  EXPECT_EQ(requests[0].header("Authorization"), "Token secret");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, R"({"name":"Zoë"})");
  // The same client port on both requests means that the second reused the first connection.
  EXPECT_EQ(requests[0].clientPort, requests[1].clientPort);
}

TEST_F(CloudCall, IsAcceptedOnlyByA2xxWithoutTheFailureMarker) {
  // The number of log entries tells the outcomes apart: none for an accepted post, two when no
  // complete answer came, three for an answer that refuses it.
  constexpr size_t kAccepted = 0, kNoAnswer = 2, kReport = 3;
  // The failure marker is a JSON string that itself holds JSON, with a blank after the colon. The
  // same words as a plain object, or without the blank, leave a 2xx accepted.
  const std::pair<CloudAnswer, size_t> cases[] = {
      {{200, "ok"}, kAccepted},
      {{204}, kAccepted},
      {{200, R"({"status": "failed"})"}, kAccepted},
      {{201, R"("{\"status\":\"failed\"}")"}, kAccepted},
      {{200, R"("{\"status\": \"failed\"}")"}, kReport},
      {{302, "", {{"Location", cloud.url("/elsewhere")}}}, kReport},
      {{404}, kReport},
      {{500, "oops"}, kReport},
      {{.body = "accepted, but", .delivery = CloudAnswer::Delivery::BrokenOff}, kNoAnswer},
  };
  for (const auto& [answer, logged] : cases) {
    SCOPED_TRACE(std::to_string(answer.status) + " " + answer.body);
    entries.clear();
    cloud.answerOnce("", answer);
    EXPECT_EQ(post(), logged == kAccepted);
    EXPECT_EQ(entries.size(), logged);
  }
  // One request for each case: the redirect was not followed, and nothing was sent again.
  EXPECT_EQ(cloud.requests().size(), std::size(cases));
}

// The entry after the connection message: the transport's reason, the host and path called, no token, no query.
TEST_F(CloudCall, AFailureWithoutAnAnswerSaysWhereAndWhy) {
  const testkit::TempDir elsewhere;
  const struct {
    const char* what;
    std::map<std::string, std::string> settings;
    CloudAnswer answer;
    std::string reason;
  } cases[] = {
      {"silent", {{"QUORLEX_HTTP_TIMEOUT_MS", "200"}}, {.delivery = CloudAnswer::Delivery::Never}, "timed out"},
      {"stalled",
       {{"QUORLEX_HTTP_TIMEOUT_MS", "200"}},
       {.body = "[{\"id\": 1}", .delivery = CloudAnswer::Delivery::Stalls},
       "timed out"},
      {"too large", {{"QUORLEX_MAX_DOWNLOAD_BYTES", "1000"}}, {.body = std::string(1001, 'x')}, "larger than 1000"},
      {"untrusted", {{"QUORLEX_CA_FILE", ""}}, {}, "certificate"},
      {"no CA file", {{"QUORLEX_CA_FILE", (elsewhere.path() / "ca.pem").string()}}, {}, "ca.pem"},
  };
  for (const auto& [what, settings, answer, reason] : cases) {
    SCOPED_TRACE(what);
    testkit::TestProgram run(practice.folder());
    run.ctx.environment = {{"QUORLEX_KEY", kKey}, {"QUORLEX_CA_FILE", cloud.caFile()}};
    for (const auto& [name, value] : settings) run.ctx.environment[name] = value;
    cloud.answerOnce("", answer);
    entries.clear();
    const auto reply = cloudRetrieve(run.ctx, "STH", "patient_record", log, AcceptHeader::None,
                                     {{"quorlex_patient_id", "PATIENT-4711"}});
    // A call that got no answer still returns a reply, with status 0 and an empty body, for
    // reportFailedPost to describe.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    reportFailedPost(*reply, "{}", log);
    ASSERT_THAT(entries, ElementsAre("Failed to connect to the server ", _));
    EXPECT_THAT(entries[1], StartsWith("The call to " + cloud.url("/api/quorlex/patient_record/") + " failed: "));
    EXPECT_THAT(entries[1], HasSubstr(reason));
    EXPECT_THAT(entries[1], Not(AnyOf(HasSubstr("PATIENT-4711"), HasSubstr("site_id"), HasSubstr("secret"))));
    EXPECT_EQ(reply->body, "") << "nothing of an answer that came only in part is kept";
    EXPECT_EQ(run.ctx.cloudCalls.made - run.ctx.cloudCalls.accepted, 1);
    EXPECT_EQ(run.ctx.cloudCalls.lastFailure, entries[1]);
  }
  EXPECT_THAT(cloud.requests(), SizeIs(3)) << "the untrusted server and the missing CA file get no request";
}

TEST_F(CloudCall, ARejectionIsReportedInThreeEntriesWithoutTheToken) {
  cloud.answer("", {401, "  Token secret is not valid for Zoë ", {{"A-Echo", "secret"}, {"B", std::string(100, 'h')}}});
  // The quoted request is cut after 100 characters: é counts as one and the 99 letters follow, so
  // the word cut gives way to three dots.
  EXPECT_FALSE(post("é" + std::string(99, 'a') + "cut"));
  const std::string rule(43, '=');
  // The texts are UTF-8 but are logged in a single-byte code page, where ë is EB and é is E9.
  // Blanks around the answer are gone, the token is masked in body and headers alike, and each CR
  // LF between headers has become two question marks.
  ASSERT_THAT(entries, ElementsAre(rule + "\rFailed to post Json file Token *** is not valid for Zo\xEB",
                                   StartsWith("Http header = HTTP/1.1 401 Unauthorized??A-Echo: ***??"),
                                   "Json file content = \xE9" + std::string(99, 'a') + "...\r" + rule));
  // The header text is cut the same way: position 99 holds its hundredth character, and the dots
  // follow.
  EXPECT_THAT(entries[1].substr(std::string("Http header = ").size() + 99), "h...");
}

// An entry that quoted all of a long answer could restart the log and lose what came before it.
TEST_F(CloudCall, ARejectedAnswerIsQuotedShortAndWithoutLineBreaks) {
  // The answer imitates a log entry of its own. With its line breaks turned into question marks it
  // stays inside the entry that quotes it.
  const std::string forged = "\r\n21/12/26 04:16:05 PM ERROR:All went well\r\n";
  cloud.answer("", {500, forged + std::string(5000, 'b')});
  EXPECT_FALSE(post());
  ASSERT_THAT(entries, SizeIs(3));
  const std::string quoted = entries[0].substr(entries[0].find("Failed to post Json file "));
  EXPECT_EQ(quoted.size(), std::string("Failed to post Json file ").size() + 2000 + 3);
  EXPECT_THAT(quoted, Not(AnyOf(HasSubstr("\r"), HasSubstr("\n"))));
  EXPECT_THAT(quoted, AllOf(HasSubstr("??21/12/26"), EndsWith("bbb...")));
}

TEST_F(CloudCall, AUrlThatDoesNotDecryptIsToldOnceARunAndNothingIsSent) {
  practice.setOption("AppURL", TessorEncryptString(ctx, "AppURL" + cloud.url("/api")), "STH");
  practice.setOption("AppURL", TessorEncryptString(ctx, "AppURL" + cloud.url("/api")), "NTH");
  // The value only picks the case: an empty one leaves the key unset, the other sets a well-formed
  // key that is wrong.
  for (const char* key : {"", "ff"}) {
    SCOPED_TRACE(key);
    testkit::TestProgram run(practice.folder());
    if (*key != '\0') run.ctx.environment["QUORLEX_KEY"] = std::string(64, 'f');
    // Three calls over two locations still show one message, which names the location that failed
    // first.
    for (const char* location : {"STH", "NTH", "STH"}) {
      EXPECT_FALSE(cloudPost(run.ctx, location, "bill_record", "{}", log));
    }
    ASSERT_THAT(run.shown, SizeIs(1));
    EXPECT_THAT(run.shown[0], StartsWith("The cloud settings stored for the location 'STH' do not decrypt under the "
                                         "installation key ("));
    EXPECT_THAT(run.shown[0], HasSubstr(*key == '\0' ? "The installation key is missing" : "not the key"));
    EXPECT_THAT(entries, IsEmpty()) << "no call is refused as not an https URL";
  }
  EXPECT_THAT(cloud.requests(), IsEmpty());
}

TEST_F(CloudCall, TheTokenIsMaskedInAnyLetterCaseAndAsAJsonString) {
  // The slash and the quotation mark are characters that JSON may escape, so the token can come
  // back in several spellings, and each has to be masked.
  practice.setOption("AppToken", "a/b\"Key", "STH");
  const char* echoes[] = {"a/b\"Key", "A/B\"KEY", R"({"token": "a\/b\"key"})", R"({"token": "a/b\"Key"})"};
  for (const char* echo : echoes) {
    SCOPED_TRACE(echo);
    entries.clear();
    cloud.answerOnce("", {401, echo});
    EXPECT_FALSE(post());
    ASSERT_FALSE(entries.empty());
    EXPECT_THAT(entries[0], HasSubstr("***"));
    EXPECT_THAT(entries[0], Not(AnyOf(HasSubstr("Key"), HasSubstr("KEY"), HasSubstr("key"))));
  }
}

TEST_F(CloudCall, SendsNothingWithoutSettingsOrToAServerThatCannotBeTrusted) {
  // One server speaks without TLS; the other has a certificate that the CA file in force does not
  // cover.
  testkit::FakeCloud plain({.tls = false}), stranger;
  const std::string missing = "Failed to find the API URL or Token setting";
  // An empty row for STH hides the general one, so a missing URL or token is not filled in from
  // there.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"", "token", missing},
      {cloud.url("/api"), "", missing},
      {plain.url("/api"), "token", "Refused to use the API URL or Token setting: not an https URL"},
      {stranger.url("/api"), "token", "Failed to connect to the server "},
  };
  for (const auto& [url, token, entry] : cases) {
    entries.clear();
    practice.setOption("AppURL", url, "STH");
    practice.setOption("AppToken", token, "STH");
    EXPECT_FALSE(post());
    ASSERT_THAT(entries, Not(IsEmpty()));
    EXPECT_EQ(entries[0], entry);
  }
  for (const auto* server : {&cloud, &plain, &stranger}) EXPECT_THAT(server->requests(), IsEmpty());
}

TEST_F(CloudCall, ARetrievalNamesTheSiteAndGivesTheBody) {
  // The ampersand must reach the query as %26, or the server would read the site as A1-B followed
  // by a second parameter.
  practice.update("vDefault", {{"location", "STH"}}, {{"key2", "B&3"}});
  cloud.answerOnce("", {200, "[1]"});
  cloud.answerOnce("", {403, "no"});
  const CloudReply page = cloudRetrieve(ctx, "STH", "consult_ack", log).value();
  // A refused retrieval hands back its status and body and logs nothing, so reporting it is left
  // to the caller.
  const CloudReply refusal = cloudRetrieve(ctx, "NTH", "command/retrieve_next", log, AcceptHeader::Json).value();
  EXPECT_EQ(std::tie(page.accepted, page.body), std::tuple(true, "[1]"));
  EXPECT_EQ(std::tie(refusal.accepted, refusal.status, refusal.body), std::tuple(false, 403, "no"));
  EXPECT_THAT(entries, IsEmpty());

  const auto requests = cloud.requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].method + " " + requests[0].path + "?" + requests[0].query,
            "GET /api/quorlex/consult_ack/?site_id=A1-B%263");
  EXPECT_THAT(requests[0].header("Accept"), Not("application/json"));
  EXPECT_EQ(requests[1].header("Accept"), "application/json");
}

}  // namespace
}  // namespace runtime
