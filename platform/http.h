// The HTTPS client. Certificates and host names are always verified.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/limits.h"

namespace platform {

struct HttpSettings {
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(15);  // includes the TLS handshake
  std::chrono::milliseconds totalTimeout = std::chrono::seconds(120);
  std::chrono::milliseconds stallTimeout = kLongestStall;  // whole seconds: no byte in or out for this long
  std::uint64_t largestBody = kLargestDownload;            // of an answer; a larger one fails the request
  std::filesystem::path caFile;                            // trusted instead of the system's CA store when given
  bool allowLoopbackHttp = false;                          // for tests: plain http to 127.0.0.1
};

struct HttpHeader {
  std::string name, value;
};

// One part of a multipart/form-data body.
struct FormPart {
  std::string name, content;
  std::string fileName;  // makes it a file part, with a content type guessed from the extension
};

// A part holding a file under its own name. Throws std::system_error when the file cannot be read.
FormPart filePart(std::string name, const std::filesystem::path& file);

struct HttpRequest {
  enum class Method { Get, Post };

  Method method = Method::Get;
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;  // of a POST
  std::string contentType = "application/json";
  std::vector<FormPart> form;  // when there are parts they are sent, in order, in place of the body
  // Without this a 3xx is the answer. An Authorization header never follows to another host or port.
  bool followRedirects = false;
  bool allowPlainHttp = false;  // only for fetching public files
};

struct HttpResponse {
  enum class Failure {
    None,      // an answer came, whatever its status
    Refused,   // nothing was sent: not an https URL, or a line break in a header
    TimedOut,  // the connect or the total time-out passed, or the transfer stalled
    NoAnswer,  // name not resolved, no connection, certificate not trusted, answer broken off
    TooLarge,  // the answer's body is larger than the settings allow; none of it is kept
  };

  Failure failure = Failure::None;
  std::string error;       // the reason for a failure; holds no header value
  int status = 0;          // 0 after a failure
  std::string headerText;  // the last answer's status line and header lines as received
  std::string body;

  bool answered() const { return failure == Failure::None; }
  bool is2xx() const { return status >= 200 && status <= 299; }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Failures come back in the response and are not thrown.
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// The real client. It keeps its connections open between requests, so a run should make one and hold on to it.
std::unique_ptr<HttpClient> makeHttpClient(HttpSettings settings = {});

// Percent-encodes everything but letters, digits and "-._~", for a value in a query or a form.
std::string urlEncode(std::string_view text);
// The way back, as a query or a form has it: "%XX" is that byte and "+" a blank.
std::string urlDecode(std::string_view text);

}  // namespace platform
