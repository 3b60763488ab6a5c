// An object store that takes files by a presigned form POST, as a cloud's store does, over HTTPS on 127.0.0.1.
//
//   testkit::FakeCloud cloud;
//   testkit::FakeObjectStore store(cloud);  // shares the cloud's certificate, so a client trusts both
//   cloud.answer("/prepare_upload/", {.body = store.presignedForm("docs/1.pdf", "file-1")});
//   ... the client posts the form to store.url() ...
//   store.files()  // what it took
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/fake_cloud.h"

namespace testkit {

struct StoredFile {
  std::string key, fileName, content;
};

class FakeObjectStore {
 public:
  // Without a cloud it has a certificate of its own. The observer sees each request on arrival.
  explicit FakeObjectStore(const FakeCloud* cloud = nullptr, std::function<void(const CloudRequest&)> observer = {});
  explicit FakeObjectStore(const FakeCloud& cloud) : FakeObjectStore(&cloud) {}

  // https://127.0.0.1:PORT/bucket/
  std::string url() const;
  std::filesystem::path caFile() const { return server_.caFile(); }

  // The cloud's answer to an upload preparation: the store's address and a form for the key, with this `id`.
  // Without a security token the form has none.
  std::string presignedForm(const std::string& key, const std::string& id, bool securityToken = true) const;

  // A form is taken (204) when its parts are key, AWSAccessKeyId, policy, x-amz-security-token (when the form has
  // one), signature and file, in that order, with the values that presignedForm gave; otherwise it is refused (403).
  // The files taken, in order of arrival.
  std::vector<StoredFile> files() const;
  std::vector<CloudRequest> requests() const { return server_.requests(); }
  // Refuses every form from now on with this status; 0 takes them again.
  void refuseWith(int status);
  // Each answer comes that much later.
  void delayAnswers(std::chrono::milliseconds delay);

 private:
  struct State {
    std::mutex mutex;
    std::vector<StoredFile> files;
    int refusal = 0;
    std::chrono::milliseconds delay{0};
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
  FakeCloud server_;
};

}  // namespace testkit
