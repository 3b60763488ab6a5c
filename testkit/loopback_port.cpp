#include "testkit/loopback_port.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

namespace testkit {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 60s;

bool accepts(int port) {
  const platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port)), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

LoopbackPort::LoopbackPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  const sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  const int on = 1;
  if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    platform::throwSystemError("cannot reserve a port");
  }
}

int LoopbackPort::number() const { return localPortOf(socket_.get()); }

void LoopbackPort::listenSilently() const {
  if (::listen(socket_.get(), SOMAXCONN) != 0) platform::throwSystemError("cannot listen");
}

int localPortOf(int socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const bool named = ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  return named && address.sin_family == AF_INET ? ntohs(address.sin_port) : 0;
}

}  // namespace testkit

namespace testkit {

void waitUntilListening(int port, platform::Process& server, const std::string& what,
                        const std::function<std::string()>& output) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!accepts(port)) {
    if (!server.running() || std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(what + " did not start: " + output());
    }
    platform::sleepFor(5ms);
  }
}

}  // namespace testkit
