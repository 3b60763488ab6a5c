/*
 * Answers HTTP or HTTPS requests on a loopback port from a list of rules and keeps a record of
 * what arrived. FakeCloud only forwards to Server, which runs the library's listener on a thread
 * of its own. A request is turned into a CloudRequest, recorded and matched to a rule under one
 * mutex; its handler then runs without that mutex, and writeAnswer turns the result into a
 * response. Handlers can therefore run on several threads at once. The destructor must wake the
 * waiting answers before it stops the listener and joins its thread.
 */
#include "testkit/fake_cloud.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

#include "platform/text.h"
#include "testkit/certificate.h"
#include "testkit/loopback_port.h"
#include "testkit/temp_dir.h"

namespace testkit {
namespace {

constexpr const char* kHost = "127.0.0.1";
// Serves for the keep-alive, read and write limits alike, so a connection that a test leaves idle
// for a few seconds is still open for its next request.
constexpr int kPatienceSeconds = 60;

struct Rule {
  std::string pathEnd;
  FakeCloud::Handler handler;
};

FakeCloud::Handler always(CloudAnswer answer) {
  return [answer = std::move(answer)](const CloudRequest&) { return answer; };
}

CloudRequest readHead(const httplib::Request& source) {
  // The path comes decoded from the library, while the query is cut from the raw target:
  // "/list?name=a%20b" gives the path "/list" and the query "name=a%20b".
  CloudRequest request{.method = source.method, .path = source.path, .clientPort = source.remote_port};
  if (const auto mark = source.target.find('?'); mark != std::string::npos)
    request.query = source.target.substr(mark + 1);
  for (const auto& [name, value] : source.headers) {
    // The library puts the connection's addresses and ports among the headers under these
    // prefixes; the client never sent them.
    const bool addedByLibrary = name.starts_with("REMOTE_") || name.starts_with("LOCAL_");
    if (!addedByLibrary) request.headers.push_back({name, value});
  }
  return request;
}

// Reads the content as it streams in, because the library's own collection of parts forgets their order.
CloudRequest readPost(const httplib::Request& source, const httplib::ContentReader& reader) {
  CloudRequest request = readHead(source);
  // Called once at the head of each part, before its content, so the newest entry of the form is
  // the part being read.
  const auto addPart = [&](const httplib::MultipartFormData& part) {
    request.form.push_back({.name = part.name, .fileName = part.filename});
    return true;
  };
  // Content can come in several pieces, hence the append. With no part begun it belongs to the
  // plain body, otherwise to the last part.
  const auto addContent = [&](const char* data, std::size_t length) {
    (request.form.empty() ? request.body : request.form.back().content).append(data, length);
    return true;
  };
  if (source.is_multipart_form_data()) {
    reader(addPart, addContent);
  } else {
    reader(addContent);
  }
  return request;
}

// `sent` counts the bytes of a repeated body; `stopped` ends the silence of a stalled answer.
void writeAnswer(const CloudAnswer& answer, httplib::Response& response, std::atomic<std::uint64_t>& sent,
                 const std::shared_future<void>& stopped) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  // The provider runs after this function has returned, so it owns a copy of the body. It holds
  // `sent` by reference, which works because the counter is a member of the server.
  if (answer.repeatedTo > 0 && !answer.body.empty()) {
    // In chunks, so that the client learns the size only by counting.
    response.set_chunked_content_provider("application/json", [body = answer.body, left = answer.repeatedTo, &sent](
                                                                  std::size_t, httplib::DataSink& sink) mutable {
      // With a body of 4 bytes and repeatedTo at 10, the calls write 4, 4 and 2 bytes; the next
      // finds a count of 0 and ends the answer properly. A failed write returns false instead,
      // which makes the library drop the connection.
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, body.size()));
      if (count == 0 || !sink.write(body.data(), count)) {
        sink.done();
        return count == 0;
      }
      left -= count;
      sent += count;
      return true;
    });
    return;
  }
  if (answer.delivery == CloudAnswer::Delivery::Whole) {
    response.set_content(answer.body, "application/json");
    return;
  }
  const bool stalls = answer.delivery == CloudAnswer::Delivery::Stalls;
  // The announced length is one byte more than the body, so 10 bytes go out under a Content-Length
  // of 11 and the client can never take the answer as complete. Returning false then closes the
  // connection, at once or, for a stalled answer, after the stop.
  response.set_content_provider(
      answer.body.size() + 1, "application/json",
      [body = answer.body, stalls, stopped](std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write(body.data(), body.size());
        if (stalls) stopped.wait();
        return false;
      });
}

// The library does not stop while a client holds an idle connection, and gives no access to its connections.
void shutDownConnections(int port) {
  // Linux lists the process's open descriptors here. Matching on the local port picks the server's
  // ends of the connections; a client in the same process has this port as its remote one.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int descriptor = std::stoi(entry.path().filename().string());
    // A shutdown, not a close: the descriptor still belongs to the library, whose thread wakes up
    // to an ended stream and closes it itself.
    if (localPortOf(descriptor) == port) ::shutdown(descriptor, SHUT_RDWR);
  }
}

}  // namespace

class FakeCloud::Server {
 public:
  explicit Server(FakeCloudOptions options) : options_(std::move(options)), http_(makeServer()) {
    configure();
    // Binding happens on the caller's thread, so a failure reaches whoever constructs the server;
    // only the accepting moves to the listener thread.
    if (!http_->bind_to_port(kHost, port())) throw std::runtime_error("the fake cloud cannot listen");
    listener_ = std::thread([this] { http_->listen_after_bind(); });
    while (!http_->is_running()) std::this_thread::yield();  // until then a stop would be ignored
  }

  ~Server() {
    // The order matters: first the handlers waiting on `stopped_` are released, then the listener
    // is told to stop, then idle connections are cut. The join comes last, since it would
    // otherwise wait for threads still held by a client or a silent answer.
    stop_.set_value();
    http_->stop();
    shutDownConnections(port());
    listener_.join();
  }

  int port() const { return port_.number(); }
  bool usesTls() const { return options_.tls; }
  std::filesystem::path certificateFile() const { return certificateFolder() / "ca.pem"; }

  void addRule(Rule rule, bool once) {
    const std::lock_guard lock(mutex_);
    if (once) {
      // Appended, so that one-time answers for the same path are used up in the order given.
      oneTimeRules_.push_back(std::move(rule));
    } else {
      // Put in front, so that a later rule hides an earlier one for the same path without removing
      // it.
      standingRules_.insert(standingRules_.begin(), std::move(rule));
    }
  }

  std::vector<CloudRequest> requests(std::string_view pathEnd) const {
    const std::lock_guard lock(mutex_);
    std::vector<CloudRequest> found;
    std::ranges::copy_if(requests_, std::back_inserter(found),
                         [&](const auto& r) { return r.path.ends_with(pathEnd); });
    // Copies, which stay valid when more requests arrive or the record is cleared.
    return found;
  }

  void clearRequests() {
    const std::lock_guard lock(mutex_);
    requests_.clear();
  }

  std::uint64_t repeatedBytesSent() const { return repeatedBytes_; }

 private:
  std::filesystem::path certificateFolder() const {
    return options_.certificateFolder.empty() ? folder_.path() : options_.certificateFolder;
  }

  std::unique_ptr<httplib::Server> makeServer() const {
    if (!options_.tls) return std::make_unique<httplib::Server>();
    const std::filesystem::path keyFile = certificateFolder() / "key.pem";
    // A certificate is made only in the server's own folder; a folder given in the options must
    // already hold both files.
    if (options_.certificateFolder.empty()) {
      makeCertificate(options_.certificateName, certificateFile(), keyFile, options_.commonName);
    }
    return std::make_unique<httplib::SSLServer>(certificateFile().c_str(), keyFile.c_str());
  }

  void configure() {
    // In place of the library's SO_REUSEPORT, under which the servers of two tests could share a port.
    http_->set_socket_options([](int socket) {
      const int on = 1;
      ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    http_->set_tcp_nodelay(true);
    // The library would otherwise close a connection after a limited number of requests, and tests
    // that compare clientPort would see a new one.
    http_->set_keep_alive_max_count(std::numeric_limits<int>::max());
    http_->set_keep_alive_timeout(kPatienceSeconds);
    http_->set_read_timeout(kPatienceSeconds);
    http_->set_write_timeout(kPatienceSeconds);
    // One pattern takes every path, so the choice of an answer lies with the rules alone.
    http_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      serve(readHead(request), response);
    });
    http_->Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) { serve(readPost(request, reader), response); });
  }

  void serve(const CloudRequest& request, httplib::Response& response) {
    // The lock is gone once receive returns, so a handler may add rules or read the record, and a
    // slow one does not hold up other requests.
    const CloudAnswer answer = receive(request)(request);
    if (options_.answerDelay.count() > 0) std::this_thread::sleep_for(options_.answerDelay);
    if (answer.delivery == CloudAnswer::Delivery::Never) stopped_.wait();
    writeAnswer(answer, response, repeatedBytes_, stopped_);
  }

  // Records the request and picks the rule that answers it.
  Handler receive(const CloudRequest& request) {
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // Runs under the mutex, which is what makes the calls come one at a time. An observer must not
    // call back into this cloud's rules or records, as the mutex is not recursive.
    if (options_.observer) options_.observer(request);
    const auto applies = [&](const Rule& rule) { return request.path.ends_with(rule.pathEnd); };
    if (const auto once = std::ranges::find_if(oneTimeRules_, applies); once != oneTimeRules_.end()) {
      // Moved out first, because erasing the rule destroys its handler.
      Handler handler = std::move(once->handler);
      oneTimeRules_.erase(once);
      return handler;
    }
    // Shared, not copied, so that a handler keeps its state from one request to the next.
    return std::ref(std::ranges::find_if(standingRules_, applies)->handler);
  }

  // The members are initialised in this order: makeServer reads the options and the folder, so
  // both must stay above `http_`.
  const FakeCloudOptions options_;
  const TempDir folder_;
  const LoopbackPort port_;
  mutable std::mutex mutex_;
  // Lists, so that the reference receive hands out to a standing handler stays valid while other
  // rules are added.
  std::list<Rule> oneTimeRules_;
  // Every path ends with the empty text and standing rules are never removed, so the search in
  // receive always finds one.
  std::list<Rule> standingRules_ = {{"", always({})}};  // newest first
  std::vector<CloudRequest> requests_;
  std::atomic<std::uint64_t> repeatedBytes_{0};
  std::promise<void> stop_;
  const std::shared_future<void> stopped_ = stop_.get_future();
  std::unique_ptr<httplib::Server> http_;
  std::thread listener_;
};

std::string CloudRequest::header(std::string_view name) const {
  const auto found = std::ranges::find_if(headers, [&](const auto& h) { return platform::equalsNoCase(h.name, name); });
  return found == headers.end() ? std::string() : found->value;
}

FakeCloud::FakeCloud(FakeCloudOptions options) : server_(std::make_unique<Server>(std::move(options))) {}

FakeCloud::~FakeCloud() = default;

int FakeCloud::port() const { return server_->port(); }

std::string FakeCloud::url(std::string_view path) const {
  return std::string(server_->usesTls() ? "https://" : "http://") + kHost + ":" + std::to_string(port()).append(path);
}

std::filesystem::path FakeCloud::caFile() const { return server_->certificateFile(); }

platform::HttpSettings FakeCloud::clientSettings() const {
  return {.caFile = caFile(), .allowLoopbackHttp = !server_->usesTls()};
}

void FakeCloud::answer(std::string pathEnd, CloudAnswer answer) {
  answerWith(std::move(pathEnd), always(std::move(answer)));
}

void FakeCloud::answerOnce(std::string pathEnd, CloudAnswer answer) {
  server_->addRule({std::move(pathEnd), always(std::move(answer))}, true);
}

void FakeCloud::servePages(const std::string& pathEnd, const std::vector<std::string>& pages) {
  for (const std::string& page : pages) answerOnce(pathEnd, {.body = page});
  // Pages "[1]" and "[2]" give "[1]", "[2]" and "[]" to three requests; a fourth falls through to
  // the standing rules. Requests of any method use up a page.
  answerOnce(pathEnd, {.body = "[]"});
}

void FakeCloud::answerWith(std::string pathEnd, Handler handler) {
  server_->addRule({std::move(pathEnd), std::move(handler)}, false);
}

std::vector<CloudRequest> FakeCloud::requests(std::string_view pathEnd) const { return server_->requests(pathEnd); }

void FakeCloud::clearRequests() { server_->clearRequests(); }

std::uint64_t FakeCloud::repeatedBytesSent() const { return server_->repeatedBytesSent(); }

}  // namespace testkit
