// The fake cloud as a program of its own, for the demo.
#include <csignal>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>

#include "platform/files.h"
#include "platform/json.h"
#include "platform/text.h"
#include "testkit/fake_cloud.h"
#include "testkit/fake_object_store.h"
#include "testkit/stop_signals.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = R"(usage: fake_cloud FOLDER [SCRIPT]
Serves HTTPS on a free port of 127.0.0.1 until SIGTERM or SIGINT and prints one line per request (with the
quorlex_payment_category of a payment).
  FOLDER/ca.pem        the certificate that clients must trust
  FOLDER/url           https://127.0.0.1:PORT; appears when the server is ready and goes when it stops
  FOLDER/requests.log  every request with its headers and body
SCRIPT is a JSON array of answers for the paths that end with "path"; any other gets 200 and an empty body:
  [{"path": "/bill_record/", "status": 201, "body": {"id": 1}, "once": true}]
"pages" in place of the rest serves each page once, in turn, and then "[]"; with "method", only to requests of
that method:
  [{"path": "/bill_ack/", "pages": [[{"id": 1}], [{"id": 2}]]}, {"path": "/bill_record/", "method": "GET", "pages": []}]
An object store runs beside it on another port, with the same certificate: "/prepare_upload/" answers with a form
for it, under the key "documents/" and the request's legacy_id, and every file it takes is shown as "STORE ...".
)";

std::string requestLine(const testkit::CloudRequest& request) {
  return request.method + " " + request.path + (request.query.empty() ? "" : "?" + request.query);
}

// The payments of every kind go to one endpoint; their category tells them apart.
std::string paymentCategory(const std::string& body) {
  try {
    const std::string category = platform::Json::parse(body).text("quorlex_payment_category");
    // The leading space lets summary append the result directly, with nothing added when there is
    // no category.
    return category.empty() ? "" : " " + category;
  } catch (const platform::JsonError&) {
    return "";
  }
}

std::string summary(const testkit::CloudRequest& request) {
  if (!request.form.empty()) return requestLine(request) + " (" + std::to_string(request.form.size()) + " parts)";
  if (request.body.empty()) return requestLine(request);
  return requestLine(request) + " (" + std::to_string(request.body.size()) + " bytes)" + paymentCategory(request.body);
}

std::string transcript(const testkit::CloudRequest& request) {
  std::string text = requestLine(request) + "\n";
  for (const auto& [name, value] : request.headers) {
    // The log shows that the header was sent, but not the credentials in it.
    text += name + ": " + (platform::equalsNoCase(name, "Authorization") ? "(hidden)" : value) + "\n";
  }
  for (const platform::FormPart& part : request.form) {
    // Only the size of a part is logged, so uploaded files do not swell the log with their
    // content.
    text += "part " + part.name + ": " + std::to_string(part.content.size()) + " bytes " + part.fileName + "\n";
  }
  return request.body.empty() ? text : text + "\n" + request.body + "\n";
}

// The pages go only to requests of that method; the others get 200 and an empty body.
void servePagesTo(testkit::FakeCloud& cloud, const std::string& path, const std::string& method,
                  std::vector<std::string> bodies) {
  // Held through a shared pointer, because the handler is a std::function and its copies must draw
  // from one queue. It has its own mutex since the cloud calls handlers outside its lock.
  struct Pages {
    std::mutex guard;
    std::deque<std::string> left;
  };
  auto pages = std::make_shared<Pages>();
  pages->left.assign(bodies.begin(), bodies.end());
  cloud.answerWith(path, [pages, method](const testkit::CloudRequest& request) {
    // Leaves the queue alone, so a POST to the same path does not cost the GET requests a page.
    if (request.method != method) return testkit::CloudAnswer{};
    const std::lock_guard lock(pages->guard);
    // This is a standing rule, so "[]" repeats for as long as the client asks, whereas servePages
    // gives it once.
    if (pages->left.empty()) return testkit::CloudAnswer{.body = "[]"};
    testkit::CloudAnswer answer{.body = std::move(pages->left.front())};
    pages->left.pop_front();
    return answer;
  });
}

void loadScript(testkit::FakeCloud& cloud, const fs::path& file) {
  const auto script = platform::Json::parse(platform::readFile(file));
  if (script.kind() != platform::Json::Kind::Array) throw std::runtime_error("the script is not a JSON array");
  for (std::size_t i = 0; i < script.size(); ++i) {
    const platform::Json& rule = script.at(i);
    // An entry with "pages" is finished here; its "status", "body" and "once" are not looked at.
    if (const platform::Json* pages = rule.find("pages")) {
      std::vector<std::string> bodies;
      for (std::size_t page = 0; page < pages->size(); ++page) bodies.push_back(pages->at(page).text());
      if (rule.text("method").empty()) {
        cloud.servePages(rule.text("path"), bodies);
      } else {
        servePagesTo(cloud, rule.text("path"), rule.text("method"), std::move(bodies));
      }
      continue;
    }
    testkit::CloudAnswer answer{.body = rule.text("body")};
    // Without a status the default of 200 stays. Text that is no number makes stoi throw, which
    // ends the program before the url file appears.
    if (rule.find("status") != nullptr) answer.status = std::stoi(rule.text("status"));
    // Entries are added in script order: of two one-time answers for a path the first is used
    // first, but of two standing ones the second wins.
    if (rule.text("once") == "true") {
      cloud.answerOnce(rule.text("path"), answer);
    } else {
      cloud.answer(rule.text("path"), answer);
    }
  }
}

void serve(const fs::path& folder, const fs::path& script) {
  // Must come before the cloud starts its threads. Threads inherit the signal mask, and one that
  // left these signals unblocked could receive the signal in place of the sigwait below.
  const sigset_t stopSignals = testkit::blockStopSignals();
  const fs::path log = folder / "requests.log";
  fs::create_directories(folder);
  // Starts the log afresh, since the callbacks only append to it.
  platform::writeFile(log, "");
  // The log's path is captured by reference, so it has to be declared before the cloud. Each line
  // is flushed, so whoever reads the output sees a request as it arrives.
  testkit::FakeCloud cloud({.observer = [&](const testkit::CloudRequest& request) {
    platform::appendFile(log, transcript(request), {.separator = "\n"});
    std::cout << summary(request) << std::endl;
  }});
  const testkit::FakeObjectStore store(&cloud, [&](const testkit::CloudRequest& request) {
    platform::appendFile(log, "STORE " + transcript(request), {.separator = "\n"});
    std::cout << "STORE " << summary(request) << std::endl;
  });
  // Registered before the script is loaded, so a standing script entry for the same path takes
  // precedence over it.
  cloud.answerWith("/prepare_upload/", [&store](const testkit::CloudRequest& request) {
    const std::string id = platform::Json::parse(request.body).text("legacy_id");
    // For the id "1234567890" the arguments are "documents/1234567890" and "stored-12345678"; an
    // id shorter than eight characters is used whole.
    return testkit::CloudAnswer{.body = store.presignedForm("documents/" + id, "stored-" + id.substr(0, 8))};
  });
  if (!script.empty()) loadScript(cloud, script);

  // The certificate has to be there before the url file, whose appearance tells clients that they
  // can start.
  fs::copy_file(cloud.caFile(), folder / "ca.pem", fs::copy_options::overwrite_existing);
  platform::writeFile(folder / "url.new", cloud.url());
  // Renaming makes the file appear with its content complete.
  fs::rename(folder / "url.new", folder / "url");
  int signal = 0;
  sigwait(&stopSignals, &signal);
  // Removed while the cloud still listens; the servers stop only when this function returns.
  fs::remove(folder / "url");
}

}  // namespace

int main(int argc, char** argv) {
  // A first argument with a dash, such as "--help", gets the usage text and does not become a
  // folder.
  if (argc < 2 || argc > 3 || argv[1][0] == '-') {
    std::cerr << kUsage;
    return 2;
  }
  try {
    serve(argv[1], argc == 3 ? argv[2] : "");
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "fake_cloud: " << error.what() << "\n";
    return 1;
  }
}
