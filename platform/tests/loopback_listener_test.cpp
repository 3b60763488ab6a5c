#include "platform/loopback_listener.h"

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "testkit/loopback_port.h"

namespace platform {
namespace {

using testing::HasSubstr;
using testing::Pair;
using testing::UnorderedElementsAre;

Descriptor connectTo(int port) {
  Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port)), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Descriptor();
  return socket;
}

void exchange(const Descriptor& socket, const std::string& request) {
  ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL);
  ::shutdown(socket.get(), SHUT_WR);
}

std::string answerOf(const Descriptor& socket) {
  std::string answer;
  char buffer[1024];
  for (ssize_t count; (count = ::recv(socket.get(), buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, count);
  return answer;
}

// The browser's return: one request is served, with its query decoded, and then nobody else gets in.
TEST(LoopbackListener, ServesOneRequestAndCloses) {
  const testkit::LoopbackPort port;
  LoopbackListener listener(port.number());
  const auto page = [](const ListenerRequest& request) { return "<p>" + request.path + "</p>"; };
  EXPECT_EQ(listener.serveOne(page), std::nullopt);  // nobody has come yet, and nothing waited

  const Descriptor browser = connectTo(port.number());
  ASSERT_TRUE(browser);
  exchange(browser, "GET /?code=4%2F0Ab+c&state=x%26y&code=second HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  const auto request = listener.serveOne(page);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->path, "/");
  EXPECT_THAT(request->query, UnorderedElementsAre(Pair("code", "4/0Ab c"), Pair("state", "x&y")));
  const std::string answer = answerOf(browser);
  EXPECT_THAT(answer, HasSubstr("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(answer, HasSubstr("Content-Type: text/html"));
  EXPECT_THAT(answer, testing::EndsWith("\r\n\r\n<p>/</p>"));

  EXPECT_TRUE(listener.closed());
  EXPECT_FALSE(connectTo(port.number()));
  EXPECT_EQ(listener.serveOne(page), std::nullopt);
}

TEST(LoopbackListener, AnswersWhatIsNoHttpWith400AndATakenPortIsAnError) {
  const testkit::LoopbackPort port;
  LoopbackListener listener(port.number());
  EXPECT_THROW(LoopbackListener{port.number()}, std::system_error);

  const Descriptor stranger = connectTo(port.number());
  exchange(stranger, "HELO there\r\n\r\n");
  bool asked = false;
  const auto request = listener.serveOne([&](const ListenerRequest&) {
    asked = true;
    return std::string("page");
  });
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "");
  EXPECT_FALSE(asked);
  EXPECT_THAT(answerOf(stranger), testing::StartsWith("HTTP/1.1 400 "));
}

}  // namespace
}  // namespace platform
