#include "testkit/mail_client.h"

#include <chrono>
#include <stdexcept>

#include "platform/files.h"
#include "platform/process.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 60s;

}  // namespace

MailClientStandIn::MailClientStandIn(const fs::path& programFolder, const fs::path& as) : folder_(programFolder) {
  const fs::path program = folder_ / as;
  fs::create_directories(program.parent_path());
  fs::copy_file(QX_MAIL_CLIENT, program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

void MailClientStandIn::answer(const std::string& text) const { platform::writeFile(folder_ / "postlet.answer", text); }

void MailClientStandIn::trust(const fs::path& caFile) const {
  platform::writeFile(folder_ / "postlet.ca", caFile.string());
}

void MailClientStandIn::waitForRequests(size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (requests().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the mail client stand-in did not end");
    platform::sleepFor(10ms);
  }
}

std::vector<std::string> MailClientStandIn::requests() const {
  std::vector<std::string> texts;
  for (const platform::FileInfo& file : platform::listFiles(folder_ / "postlet.seen")) {
    texts.push_back(platform::readFile(file.path));
  }
  return texts;
}

}  // namespace testkit
