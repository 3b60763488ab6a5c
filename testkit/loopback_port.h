#pragma once

#include <functional>
#include <string>

#include "platform/descriptor.h"
#include "platform/process.h"

namespace testkit {

// A free port of 127.0.0.1 that no other test is given while this object lives. Connections to it are refused,
// until a server binds it with SO_REUSEADDR or listenSilently() is called.
class LoopbackPort {
 public:
  LoopbackPort();

  int number() const;
  // From now on connections succeed and then hear nothing: a peer for connect time-outs.
  void listenSilently() const;

 private:
  platform::Descriptor socket_;
};

// The local port of an IPv4 socket; 0 for any other descriptor.
int localPortOf(int socket);

// Waits, as long as a busy machine may take, until the server that `server` runs accepts connections on the port of
// 127.0.0.1. Throws, with `what` and what `output` says, when the server ends first or takes longer.
void waitUntilListening(int port, platform::Process& server, const std::string& what,
                        const std::function<std::string()>& output);

}  // namespace testkit
