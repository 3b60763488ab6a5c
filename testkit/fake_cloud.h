#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

namespace testkit {

struct CloudRequest {
  std::string method;
  std::string path;   // decoded
  std::string query;  // what follows the "?", as sent
  std::vector<platform::HttpHeader> headers;
  std::string body;                      // empty for a multipart form
  std::vector<platform::FormPart> form;  // in the order sent
  int clientPort = 0;                    // the same for requests that shared a connection

  // The name's letter case does not matter; empty when the header was not sent.
  std::string header(std::string_view name) const;
};

struct CloudAnswer {
  enum class Delivery {
    Whole,
    BrokenOff,  // the connection closes before the body is complete
    Never,      // silence until the cloud stops: for time-outs
    Stalls,     // the header and the body, then silence until the cloud stops, the answer never complete
  };

  int status = 200;
  std::string body;
  std::vector<platform::HttpHeader> headers;
  Delivery delivery = Delivery::Whole;
  // When set, the body is sent over and over, up to this many bytes in all, without the cloud holding them, and
  // without a Content-Length.
  std::uint64_t repeatedTo = 0;
};

struct FakeCloudOptions {
  bool tls = true;
  std::string certificateName = "IP:127.0.0.1";  // empty: no subject alternative name
  std::string commonName = "Fake cloud";
  // The folder of another fake server's ca.pem and key.pem, whose certificate this one then uses too.
  std::filesystem::path certificateFolder;
  std::function<void(const CloudRequest&)> observer;  // sees each request on arrival, one at a time
  std::chrono::microseconds answerDelay{0};           // how long the cloud thinks before each answer
};

// An HTTPS server on a free port of 127.0.0.1, with a new certificate, that records every GET and POST and answers
// from a script. It listens once the constructor returns, and keeps connections alive.
//
// A rule applies to the paths that end with its text, so "" applies to all. One-time answers come first, in the
// order given; then the newest standing rule; without a rule the answer is 200 with an empty body.
class FakeCloud {
 public:
  using Handler = std::function<CloudAnswer(const CloudRequest&)>;

  explicit FakeCloud(FakeCloudOptions options = {});
  ~FakeCloud();

  int port() const;
  // "https://127.0.0.1:", the port and the path.
  std::string url(std::string_view path = {}) const;
  std::filesystem::path caFile() const;
  // Settings under which a client accepts this server.
  platform::HttpSettings clientSettings() const;

  void answer(std::string pathEnd, CloudAnswer answer);
  void answerOnce(std::string pathEnd, CloudAnswer answer);
  // One page after the other, each once, and then once the end of the pages: "[]".
  void servePages(const std::string& pathEnd, const std::vector<std::string>& pages);
  // A standing rule whose answers are worked out, on one of the server's threads, while the client waits.
  void answerWith(std::string pathEnd, Handler handler);

  // In order of arrival. A request is recorded before it is answered.
  std::vector<CloudRequest> requests(std::string_view pathEnd = {}) const;
  void clearRequests();
  // The bytes of repeated bodies that went out: a client that stops reading early stops them.
  std::uint64_t repeatedBytesSent() const;

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace testkit
