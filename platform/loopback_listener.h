// A web server for one request on 127.0.0.1: where a browser returns after a sign-in page. It never waits for a
// browser by itself: its owner asks it, between the waits of its own clock, whether one has come.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/descriptor.h"

namespace platform {

struct ListenerRequest {
  std::string method;
  std::string path;                          // decoded
  std::map<std::string, std::string> query;  // decoded; of a name given twice, the first value
};

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 only. Throws std::system_error when the port cannot be had.
  explicit LoopbackListener(int port);

  int port() const { return port_; }
  bool closed() const { return !socket_; }

  // When a browser has connected: reads its request, answers it with the HTML page that `page` gives for it, and
  // closes the connection and the listener, which takes no other request. Nothing when no browser is waiting, or
  // when the listener is closed. A request that is not HTTP is answered with 400 and given back as it is: the
  // method empty.
  std::optional<ListenerRequest> serveOne(const std::function<std::string(const ListenerRequest&)>& page);

 private:
  Descriptor socket_;
  int port_;
};

}  // namespace platform
