#include "mail/mail_client.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <system_error>
#include <vector>

#include "mail/mime.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "runtime/context.h"
#include "runtime/errors.h"
#include "runtime/mail_settings.h"

namespace mail {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

constexpr char kMailClient[] = "postlet.exe";
constexpr int kNameAttempts = 20;
constexpr std::size_t kLongestResultLine = 4096;

struct Line {
  std::string key, value;
};

// Seven letters and digits that no request in the folder has yet.
std::string uniquePart() {
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string part;
  for (const char byte : platform::randomBytes(7)) part += kDigits[static_cast<unsigned char>(byte) % kDigits.size()];
  return part;
}

std::vector<std::string> cut(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t to = text.find(separator, from);
    parts.emplace_back(text.substr(from, to - from));
    if (to == std::string_view::npos) return parts;
    from = to + 1;
  }
}

std::string sender(xb::WorkArea& defaults, const std::string& user) {
  const std::string address = defaults.trimmed("emailaddr");
  if (address.empty()) return user;
  const std::string name = defaults.trimmed("emailname");
  return name.empty() ? address : name + "<" + address + ">";
}

// The lines of the request, the body last. Throws Refused for a line break in a value of one line.
std::vector<Line> requestLines(Context& ctx, const Mail& mail, xb::WorkArea& email) {
  xb::WorkArea& defaults = ctx.session.area("de");
  const std::string user = email.trimmed("emailuser");
  const std::string port = defaults.trimmed("emailport");
  std::vector<Line> lines = {{"host", mail.server.text()}, {"port", port.empty() ? "587" : port}};
  if (email.logical("emailssl")) lines.push_back({"enablessl", "true"});
  lines.push_back({"user", user});
  lines.push_back({"password", email.trimmed("emailpass")});
  lines.push_back({"from", sender(defaults, user)});
  std::string recipients = mail.recipients;
  std::ranges::replace(recipients, ';', ',');
  for (const std::string& recipient : cut(recipients, ',')) lines.push_back({"to", recipient});
  if (!mail.copies.empty()) lines.push_back({"cc", mail.copies});
  lines.push_back({"subject", mail.subject});
  for (const std::string& name : mail.attachments.empty() ? std::vector<std::string>{} : cut(mail.attachments, ',')) {
    const std::string_view trimmed = platform::trim(name);
    if (!trimmed.empty()) lines.push_back({"attachment", ctx.path(trimmed).string()});
  }
  for (const Line& line : lines) requireOneLine(line.value, "The mail's " + line.key);
  lines.push_back({"body", mail.body.text()});
  return lines;
}

std::string textOf(const std::vector<Line>& lines, bool withPassword) {
  std::string text;
  for (const Line& line : lines) {
    if (withPassword || line.key != "password")
      text += line.key + "=" + line.value + (line.key == "body" ? "" : "\r\n");
  }
  return text;
}

// The request file: readable by its owner only, since it holds the password, and removed however the send ends.
class RequestFile {
 public:
  // Nothing comes of it when no file could be made.
  explicit RequestFile(const fs::path& folder) {
    for (int attempt = 0; attempt < kNameAttempts && !descriptor_; ++attempt) {
      path_ = folder / ("GMail" + uniquePart() + ".txt");
      descriptor_ = platform::Descriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (!descriptor_ && errno != EEXIST) break;
    }
    if (!descriptor_) path_.clear();
  }
  RequestFile(const RequestFile&) = delete;
  RequestFile& operator=(const RequestFile&) = delete;
  ~RequestFile() { remove(); }

  bool made() const { return !path_.empty(); }
  const fs::path& path() const { return path_; }
  fs::path resultPath() const { return fs::path(path_).replace_extension(".end"); }

  bool write(std::string_view text) {
    while (!text.empty()) {
      const ssize_t count = TEMP_FAILURE_RETRY(::write(descriptor_.get(), text.data(), text.size()));
      if (count <= 0) return false;
      text.remove_prefix(static_cast<size_t>(count));
    }
    descriptor_ = platform::Descriptor();
    return true;
  }

  void remove() {
    descriptor_ = platform::Descriptor();
    std::error_code ignored;
    if (made()) fs::remove(path_, ignored);
  }

 private:
  fs::path path_;
  platform::Descriptor descriptor_;
};

bool isRegularFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(file, error));
}

// The first line of what the mail client wrote, trimmed; nothing when it cannot be read.
std::optional<std::string> firstLine(const fs::path& result) {
  if (!isRegularFile(result)) return std::nullopt;
  std::ifstream in(result, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line(kLongestResultLine, '\0');
  in.read(line.data(), static_cast<std::streamsize>(line.size()));
  line.resize(static_cast<size_t>(in.gcount()));
  line.resize(std::min(line.size(), line.find('\n')));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::string(platform::trim(line));
}

// What is kept of an exchange; a failure is passed over.
void keep(const fs::path& file, std::string_view text) {
  try {
    platform::writeFile(file, text);
  } catch (const std::system_error&) {
  }
}

bool exchange(Context& ctx, RequestFile& request, const std::vector<Line>& lines) {
  platform::startProgram({ctx.path(kMailClient).string(), request.path().string()}, ctx.folder());
  ctx.notifier.show(" Sending email !");
  qkwait form(ctx, request.resultPath(), "Send email !", kMailClientPatience);
  if (!form.show()) return false;
  keep(ctx.folder() / "GMailSend.txt", textOf(lines, false));
  request.remove();
  const std::optional<std::string> answer = firstLine(request.resultPath());
  if (answer) {
    std::error_code ignored;
    fs::copy_file(request.resultPath(), ctx.folder() / "GMailSend.end", fs::copy_options::overwrite_existing, ignored);
    fs::remove(request.resultPath(), ignored);
  }
  return answer == "0";
}

}  // namespace

bool qkEmailSend(Context& ctx, const Mail& mail, bool& status) {
  status = false;
  runtime::openemail(ctx);
  xb::WorkArea& email = ctx.session.area("email");
  if ((platform::lower(mail.server.text()).find("gmail") != std::string::npos)) {
    if (email.trimmed("emailuser").empty()) {
      ctx.notifier.show("Email Username cannot be EMPTY!");
      return false;
    }
    if (email.trimmed("emailpass").empty()) {
      ctx.notifier.show("Email password cannot be EMPTY!");
      return false;
    }
  }
  std::vector<Line> lines;
  try {
    lines = requestLines(ctx, mail, email);
  } catch (const Refused& refused) {
    ctx.notifier.show(refused.what(), "EMail Error");
    return false;
  }
  RequestFile request(ctx.folder());
  if (!request.made() || !request.write(textOf(lines, true))) return false;
  const auto failure = runtime::guarded(ctx, [&] { status = exchange(ctx, request, lines); });
  if (failure) {
    status = false;
    ctx.notifier.show("The mail client program failed: " + runtime::causeOf(*failure), "EMail Error");
  }
  ctx.notifier.show("");
  return status;
}

bool postletcheck(Context& ctx) {
  const fs::path installed = ctx.path(kMailClient);
  std::error_code error;
  if (fs::exists(fs::symlink_status(installed, error))) return true;
  const fs::path shipped = ctx.path("etc\\postlet.exe");
  if (isRegularFile(shipped)) fs::copy_file(shipped, installed, error);
  return true;
}

qkwait::qkwait(Context& ctx, fs::path resultFile, const std::string& prompt, std::chrono::seconds duration)
    : ctx_(ctx), resultFile_(std::move(resultFile)), duration_(duration), title_(prompt) {}

bool qkwait::show() {
  ctx_.notifier.show((title_.empty() ? "" : title_ + "  ") + "Waiting for repsonse");
  for (std::chrono::seconds waited{0};;) {
    ctx_.clock.sleep(std::chrono::seconds(1));
    std::error_code error;
    if (fs::exists(resultFile_, error)) return true;
    ++waited;
    timeText_ = std::to_string(waited.count()) + " seconds";
    if (waited >= duration_) return false;
  }
}

}  // namespace mail
