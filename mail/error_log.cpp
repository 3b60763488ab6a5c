#include "mail/error_log.h"

#include <system_error>

#include "mail/dispatcher.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/text.h"
#include "runtime/context.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace mail {
namespace {

namespace fs = std::filesystem;
using runtime::Context;
using runtime::RunError;
using std::to_string;

constexpr char kErrorLog[] = "ErrorLog.txt";
constexpr char kErrorCopy[] = "Error.txt";
constexpr int kRetryWindowSeconds = 2;
constexpr std::chrono::milliseconds kRetryPause{20};
constexpr size_t kSourceLineWidth = 64;

// Errors of printing and of the engine that do no harm here.
constexpr int kPrinterNotReady = 125;
constexpr int kHarmless1520 = 1520;

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

int secondsSinceMidnight(const Context& ctx) {
  const xb::DateTime now = ctx.clock.now();
  return static_cast<int>(now.secondsSince(xb::DateTime::of(now.date())));
}

// Counts a file-name error in the configuration object's window. True when the operation is to run again.
bool retryFileName(Context& ctx, const RunError& error) {
  if (!ctx.oquorlex_) return false;  // no window to count in
  runtime::clsQuorlex& config = *ctx.oquorlex_;
  ++config.filenameerr;
  ctx.notifier.show(error.message);
  runtime::vretryerror(ctx);
  const int now = secondsSinceMidnight(ctx);
  const bool windowOver = now - config.filenametime > kRetryWindowSeconds || now < config.filenametime;
  if (!windowOver && config.filenameerr >= config.filenameerrmax) return false;
  if (windowOver) config.filenameerr = 0;
  config.filenametime = now;
  runtime::qkflush(ctx);
  ctx.clock.sleep(kRetryPause);
  return true;
}

struct Level {
  std::string procedure;
  int line = 0;
  std::string sourceLine;
  std::string sourceFile;
};

std::string padded(std::string text, size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

std::string stackLine(int number, const Level& level) {
  return xb::str(number, 4) + " " + padded(level.procedure, 32) + xb::str(level.line, 10) + " " +
         trimmed(level.sourceLine.substr(0, kSourceLineWidth)) + ", " +
         trimmed(fs::path(level.sourceFile).filename().string());
}

Level levelOf(const xb::Where& at) { return {at.procedure, at.line, {}, at.source}; }

// From the program's entry to the handler that writes the log.
std::vector<Level> callStack(const Context& ctx, const RunError& error, const xb::Where& handler,
                             const xb::Where& self) {
  std::vector<Level> levels;
  if (ctx.entry.line != 0) levels.push_back(levelOf(ctx.entry));
  levels.push_back({error.procedure, error.line, error.lineContents, error.source});
  levels.push_back(levelOf(handler));
  levels.push_back(levelOf(self));
  return levels;
}

std::string logText(Context& ctx, const RunError& error, const std::vector<Level>& stack) {
  const TradeInfo trade = vtradeinfo(ctx, ctx.slocation_);
  const xb::DateTime now = ctx.clock.now();
  std::string text = "Error Log file for Quorlex " + xb::dtoc(now.date(), ctx.session.settings().dates) + "-" +
                     runtime::vttoc(now) + "\r\n\r\n";
  text += "SiteId  : " + trade.siteReference + "\r\n";
  text += "TradeName : " + trade.tradeName + "\r\n";
  text += "PhoneNumber : " + trade.phone + "\r\n";
  text += "Program : " + error.procedure + "\r\n";
  text += "Version : " + ctx.sversion_ + "\r\n";
  text += "Line No : " + to_string(error.line) + "\r\n";
  text += "Message : " + trimmed(error.message) + "   (" + to_string(error.number) + ")\r\n\r\n";
  for (size_t i = 0; i < stack.size(); ++i) text += stackLine(static_cast<int>(i + 1), stack[i]) + "\r\n";
  return text + "\r\n";
}

// Writes the file under a name of its own and renames it into place, so that two programs reporting at once never
// write into one file.
void writeInPlace(Context& ctx, const std::string& name, std::string_view text) {
  const fs::path temporary = ctx.folder() / (name + "." + platform::randomUuid() + ".tmp");
  try {
    platform::writeFile(temporary, text);
    fs::rename(temporary, ctx.path(name));
  } catch (const std::exception&) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
}

}  // namespace

xb::Recovery qkerror4(Context& ctx, const RunError& error, const std::string& fileName, bool echo, bool) {
  switch (error.number) {
    case kPrinterNotReady:
    case kHarmless1520:
    case xb::err::LetThrough:
      return xb::Recovery::GoOn;
    case xb::err::FileAccessDenied:
      ctx.ferror0_ = true;
      return xb::Recovery::GoOn;
    case xb::err::StructuralCdxMissing:
      if (echo) ctx.notifier.show("Indexes are corrupted for " + fileName);
      ctx.freopen = true;
      return xb::Recovery::GoOn;
    case kFileNameError:
      if (retryFileName(ctx, error)) return xb::Recovery::Retry;
      break;
    default:
      break;
  }
  qkErrorEMail(ctx, error);
  ctx.ferror_ = true;  // after the mail, whose table openers clear it
  ctx.notifier.show(" qkError( " + ctx.sprog_ + " )\r Prog = " + error.procedure + "\r line = " +
                        to_string(error.line) + "\r Error = " + to_string(error.number) + "\r Msg = " + error.message,
                    error.procedure);
  return xb::Recovery::Raise;
}

void qkErrorEMail(Context& ctx, const RunError& error, xb::Where at) {
  const xb::Where self = xb::Where::current();
  const auto failure = runtime::guarded(
      ctx, [&] { writeInPlace(ctx, kErrorLog, logText(ctx, error, callStack(ctx, error, at, self))); });
  if (failure) {
    ctx.notifier.show("The error log cannot be written: " + runtime::causeOf(*failure));
    return;
  }
  qkEmailErrorLog2(ctx, kErrorLog);
}

bool qkEmailErrorLog2(Context& ctx, const std::string& errorFile, const std::string& program) {
  const bool opened = runtime::vdefaultopen(ctx, ctx.slocation_);
  xb::WorkArea& defaults = ctx.session.area("de");
  const std::string subject = "[Quorlex-Error_Log]: " + (program.empty() ? "" : program + "() - ") +
                              defaults.trimmed("lic") + ", " + defaults.trimmed("suburb") + " " + ctx.sversion_ + " [" +
                              platform::computerName() + " # " + platform::userName() + "] " + ctx.userid_ + "-" +
                              ctx.slocation_;
  Mail mail{.recipients = ctx.installation().mail.supportAddress,
            .subject = subject,
            .body = kErrorCopy,
            .attachments = errorFile,
            .senderAddress = defaults.trimmed("emailaddr"),
            .senderName = defaults.trimmed("emailname"),
            .server = defaults.trimmed("mailserver"),
            .textFlag = true};
  runtime::vdefaultclose(ctx, opened);
  if (mail.recipients.empty()) {
    ctx.notifier.show("No address is set to mail error logs to (QUORLEX_SUPPORT_EMAIL)");
    return false;
  }
  const auto failure =
      runtime::guarded(ctx, [&] { writeInPlace(ctx, kErrorCopy, platform::readFile(ctx.path(errorFile))); });
  if (failure) {
    ctx.notifier.show("The error log cannot be mailed: " + runtime::causeOf(*failure));
    return false;
  }
  bool status = false;
  return vemailsend(ctx, mail, status);
}

TradeInfo vtradeinfo(Context& ctx, const std::string& location) {
  TradeInfo info;
  const auto selected = runtime::keepSelection(ctx);
  runtime::guarded(ctx, [&] {
    const auto table = ctx.session.findTable("vDefault");
    if (!table) return;
    xb::WorkArea& defaults =
        ctx.session.use(table->string(), {.alias = "detrade", .mode = xb::OpenMode::Shared, .again = true});
    const runtime::OnExit close(ctx, [&] { ctx.session.close("detrade"); });
    const auto take = [&] {
      info.tradeName = defaults.trimmed("tradename");
      info.phone = defaults.trimmed("phone");
      info.siteReference = defaults.trimmed("key1") + "-" + defaults.trimmed("key2");
    };
    const bool single = defaults.reccount() == 1;
    for (defaults.goTop(); !defaults.eof(); defaults.skip()) {
      if (single || platform::trim(defaults.text("location")) == platform::trim(location)) {
        take();
        break;
      }
    }
    if ((info.tradeName.empty() || info.phone.empty()) && info.siteReference.empty()) {
      defaults.goTop();
      if (!defaults.eof()) take();
    }
  });
  return info;
}

}  // namespace mail
