#include "platform/loopback_listener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <string_view>

#include "platform/http.h"

namespace platform {
namespace {

constexpr std::size_t kMaxRequestBytes = 16 * 1024;
constexpr timeval kReadPatience{.tv_sec = 5, .tv_usec = 0};  // for a browser that connected and went quiet

std::string readHead(int connection) {
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &kReadPatience, sizeof kReadPatience);
  ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &kReadPatience, sizeof kReadPatience);
  std::string head;
  char buffer[2048];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
    const ssize_t count = TEMP_FAILURE_RETRY(::recv(connection, buffer, sizeof buffer, 0));
    if (count <= 0) break;
    head.append(buffer, static_cast<std::size_t>(count));
  }
  return head;
}

std::map<std::string, std::string> parametersOf(std::string_view query) {
  std::map<std::string, std::string> parameters;
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    const size_t equals = pair.find('=');
    const std::string name = urlDecode(pair.substr(0, equals));
    const std::string value = equals == std::string_view::npos ? "" : urlDecode(pair.substr(equals + 1));
    parameters.try_emplace(name, value);
  }
  return parameters;
}

// "GET /path?query HTTP/1.1"; the method stays empty for anything else.
ListenerRequest parse(std::string_view head) {
  const std::string_view line = head.substr(0, head.find("\r\n"));
  const size_t first = line.find(' '), second = line.find(' ', first + 1);
  ListenerRequest request;
  if (first == std::string_view::npos || second == std::string_view::npos ||
      !line.substr(second + 1).starts_with("HTTP/")) {
    return request;
  }
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const size_t mark = target.find('?');
  request.method = line.substr(0, first);
  request.path = urlDecode(target.substr(0, mark));
  if (mark != std::string_view::npos) request.query = parametersOf(target.substr(mark + 1));
  return request;
}

void sendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (count <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace

LoopbackListener::LoopbackListener(int port)
    : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)), port_(port) {
  const int on = 1;
  const sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port)), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (!socket_ || ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_.get(), 4) != 0) {
    throwSystemError("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
}

std::optional<ListenerRequest> LoopbackListener::serveOne(
    const std::function<std::string(const ListenerRequest&)>& page) {
  if (!socket_) return std::nullopt;
  pollfd waiting{.fd = socket_.get(), .events = POLLIN};
  if (::poll(&waiting, 1, 0) <= 0) return std::nullopt;
  const Descriptor connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection) return std::nullopt;
  socket_ = Descriptor();

  const ListenerRequest request = parse(readHead(connection.get()));
  const std::string body = request.method.empty() ? "" : page(request);
  const std::string status = request.method.empty() ? "400 Bad Request" : "200 OK";
  sendAll(connection.get(), "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  ::shutdown(connection.get(), SHUT_RDWR);
  return request;
}

}  // namespace platform
