/*
 * Builds messages with buildMime and has a separate parser, summarizeMime, read them back, so that
 * an error in the encoding cannot cancel itself out. Texts go in as bytes of the Windows code page
 * and must come out as UTF-8, while attachments must come back byte for byte. The second test
 * changes one value at a time in a valid message and expects Refused wherever a value could break
 * out of its header.
 */
#include "mail/mime.h"

#include <gmock/gmock.h>

#include "platform/files.h"
#include "testkit/smtp_server.h"
#include "testkit/temp_dir.h"
#include "testkit/test_program.h"

namespace mail {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Another reader takes the message as it was meant: headers decoded from the code page, body and files whole.
TEST(Mime, AReaderGetsEveryPartBack) {
  const testkit::TempDir folder;
  // The length of 5 keeps the leading zero byte, which would otherwise end the string at once. The
  // 200 letters give the encoder more than one line's worth of data.
  const std::string binary = std::string("\0\x01\xff\r\n", 5) + std::string(200, 'z');
  platform::writeFile(folder.path() / "scan.pdf", binary);
  platform::writeFile(folder.path() / "Caf\xc3\xa9.txt", "note");
  // The test clock makes the Date header predictable, down to its offset.
  const testkit::FakeClock clock;
  // The quotes in the name need escaping, and the empty recipient name must give a bare address.
  // With 80 letters the subject exceeds the 75 characters allowed for one encoded word, so it has
  // to be split and joined again without a gap.
  const MimeMessage message{.from = {"Zo\xeb \"the\" Optometrist", "zoe@practice.example"},
                            .to = {{"", "a@example.com"}},
                            .cc = {{"B", "b@example.com"}, {"C", "c@example.com"}},
                            .subject = "Caf\xe9 \xab" + std::string(80, 'x') + "\xbb",
                            .body = "<html><body>Ren\xe9</body></html>",
                            .html = true,
                            .attachments = {folder.path() / "scan.pdf", folder.path() / "Caf\xc3\xa9.txt"},
                            .headers = {{"X-Priority", "1"}}};
  const std::string text = buildMime(message, clock);
  EXPECT_THAT(text, HasSubstr("\r\nDate: Mon, 21 Dec 2026 16:16:05 +1000\r\n"));
  // The first line feed found must be the one of the first CR LF pair, so the headers do not begin
  // with a bare one.
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);

  const testkit::MimeSummary summary = testkit::summarizeMime(text);
  EXPECT_THAT(summary.defects, IsEmpty());
  EXPECT_EQ(summary.headers.at("subject"), "Caf\xc3\xa9 \xc2\xab" + std::string(80, 'x') + "\xc2\xbb");
  EXPECT_EQ(summary.headers.at("from"), "\"Zo\xc3\xab \\\"the\\\" Optometrist\" <zoe@practice.example>");
  EXPECT_EQ(summary.headers.at("to"), "a@example.com");
  EXPECT_EQ(summary.headers.at("cc"), "B <b@example.com>, C <c@example.com>");
  EXPECT_EQ(summary.headers.at("x-priority"), "1");
  EXPECT_EQ(summary.bodyType, "text/html");
  EXPECT_EQ(summary.body, "<html><body>Ren\xc3\xa9</body></html>");
  ASSERT_EQ(summary.attachments.size(), 2u);
  EXPECT_EQ(summary.attachments[0].name, "scan.pdf");
  EXPECT_EQ(summary.attachments[0].content, binary);
  EXPECT_EQ(summary.attachments[1].name, "Caf\xc3\xa9.txt");
  EXPECT_EQ(summary.attachments[1].content, "note");
}

// No value can end its header and start another.
TEST(Mime, ALineBreakInAOneLineValueIsRefused) {
  const testkit::FakeClock clock;
  // The valid starting point. It is built without error at the end of the test, so each refusal is
  // due to the one value changed.
  const MimeMessage plain{.from = {"Rooms", "rooms@practice.example"}, .to = {{"", "a@example.com"}}, .body = "x"};
  const std::vector<std::pair<std::string, std::function<void(MimeMessage&)>>> cases = {
      {"The subject", [](MimeMessage& m) { m.subject = "Recall\r\nBcc: everyone@example.com"; }},
      {"A name", [](MimeMessage& m) { m.from.name = "Rooms\nBcc: x@y"; }},
      {"An address", [](MimeMessage& m) { m.to[0].address = "a@example.com\rBcc: x@y"; }},
      {"An address",
       [](MimeMessage& m) {
         // The length of 22 is 13 for the address, 1 for the zero byte and 8 for the rest. A zero
         // byte is refused just like a line break.
         m.cc = {{"", std::string("c@example.com\0Bcc: x@y", 22)}};
       }},
      {"The header X-Priority",
       [](MimeMessage& m) {
         m.headers = {{"X-Priority", "1\r\nBcc: x@y"}};
       }},
  };
  for (const auto& [what, change] : cases) {
    MimeMessage message = plain;
    change(message);
    // The message has to name the value at fault, so that a refusal for some other reason does not
    // pass.
    EXPECT_THAT([&] { buildMime(message, clock); }, testing::ThrowsMessage<Refused>(HasSubstr(what))) << what;
  }
  MimeMessage message = plain;
  // There is no line break here: the bracket closes the address early and the comma would start a
  // second recipient.
  message.to[0].address = "a@example.com>, <x@y";
  EXPECT_THROW(buildMime(message, clock), Refused);
  message = plain;
  // A missing attachment stops the message instead of being left out silently.
  message.attachments = {"/no/such/file"};
  EXPECT_THAT([&] { buildMime(message, clock); }, testing::ThrowsMessage<Refused>(HasSubstr("is not a file")));
  EXPECT_NO_THROW(buildMime(plain, clock));
}

}  // namespace
}  // namespace mail
