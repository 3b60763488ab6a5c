#include "testkit/fake_object_store.h"

#include <thread>

#include "platform/json.h"

namespace testkit {
namespace {

constexpr char kBucketPath[] = "/bucket/";
constexpr char kAccessKey[] = "FAKEACCESSKEY";
constexpr char kPolicy[] = "eyJjb25kaXRpb25zIjpbXX0=";
constexpr char kSignature[] = "c2lnbmVkIGJ5IHRoZSBmYWtlIHN0b3Jl";
constexpr char kToken[] = "FAKE/security+token==";

const platform::FormPart* partNamed(const CloudRequest& request, std::string_view name) {
  for (const platform::FormPart& part : request.form) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// The form's parts in the order of a presigned POST, and the credentials that the store issued.
bool formIsValid(const CloudRequest& request) {
  std::vector<std::string> names;
  for (const platform::FormPart& part : request.form) names.push_back(part.name);
  const bool withToken = partNamed(request, "x-amz-security-token") != nullptr;
  const std::vector<std::string> expected =
      withToken
          ? std::vector<std::string>{"key", "AWSAccessKeyId", "policy", "x-amz-security-token", "signature", "file"}
          : std::vector<std::string>{"key", "AWSAccessKeyId", "policy", "signature", "file"};
  if (names != expected) return false;
  if (withToken && partNamed(request, "x-amz-security-token")->content != kToken) return false;
  return !partNamed(request, "key")->content.empty() && partNamed(request, "AWSAccessKeyId")->content == kAccessKey &&
         partNamed(request, "policy")->content == kPolicy && partNamed(request, "signature")->content == kSignature &&
         !partNamed(request, "file")->fileName.empty();
}

}  // namespace

FakeObjectStore::FakeObjectStore(const FakeCloud* cloud, std::function<void(const CloudRequest&)> observer)
    : server_(FakeCloudOptions{
          .certificateFolder = cloud ? cloud->caFile().parent_path() : std::filesystem::path(),
          .observer = std::move(observer),
      }) {
  server_.answerWith(kBucketPath, [state = state_](const CloudRequest& request) {
    if (request.method != "POST" || !formIsValid(request)) {
      return CloudAnswer{.status = 403, .body = "<Error><Code>AccessDenied</Code></Error>"};
    }
    std::unique_lock lock(state->mutex);
    if (const auto delay = state->delay; delay.count() > 0) {
      lock.unlock();
      std::this_thread::sleep_for(delay);
      lock.lock();
    }
    if (state->refusal != 0)
      return CloudAnswer{.status = state->refusal, .body = "<Error><Code>Refused</Code></Error>"};
    const platform::FormPart* file = partNamed(request, "file");
    state->files.push_back({partNamed(request, "key")->content, file->fileName, file->content});
    return CloudAnswer{.status = 204};
  });
}

std::string FakeObjectStore::url() const { return server_.url(kBucketPath); }

std::string FakeObjectStore::presignedForm(const std::string& key, const std::string& id, bool securityToken) const {
  platform::Json fields = platform::Json::object();
  fields.append("key", key);
  fields.append("AWSAccessKeyId", kAccessKey);
  if (securityToken) fields.append("x-amz-security-token", kToken);
  fields.append("policy", kPolicy);
  fields.append("signature", kSignature);
  platform::Json answer = platform::Json::object();
  answer.append("url", url());
  answer.append("id", id);
  answer.append("fields", std::move(fields));
  return answer.compact();
}

std::vector<StoredFile> FakeObjectStore::files() const {
  const std::lock_guard lock(state_->mutex);
  return state_->files;
}

void FakeObjectStore::refuseWith(int status) {
  const std::lock_guard lock(state_->mutex);
  state_->refusal = status;
}

}  // namespace testkit

namespace testkit {

void FakeObjectStore::delayAnswers(std::chrono::milliseconds delay) {
  const std::lock_guard lock(state_->mutex);
  state_->delay = delay;
}

}  // namespace testkit
