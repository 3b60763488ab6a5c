#include "link/log.h"

#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace links {
namespace {

constexpr uint64_t kLargestLog = 500'000;
// A log never holds up the step that writes it: after this, the entry goes in without the lock.
constexpr std::chrono::milliseconds kLockWait{2000};

}  // namespace

void vwritetessorlog(runtime::Context& ctx, std::string_view text, std::string_view file) {
  ctx.notifier.echoLine(std::string(text));
  const auto failure = runtime::guarded(ctx, [&] {
    const std::string lineEnd = runtime::vlb();
    const std::string stamp = xb::ttoc(ctx.clock.now(), ctx.session.settings().dates);
    runtime::xMD(ctx, file);
    platform::appendFile(ctx.path(file), stamp + " ERROR:" + std::string(text) + lineEnd,
                         {.separator = lineEnd, .restartAbove = kLargestLog, .lockWait = kLockWait});
  });
  // The entry is lost, and the step goes on; but whoever runs the program learns why its log stays empty.
  if (failure) ctx.notifier.logUnwritable(std::string(file), failure->message);
}

void vWriteLog2(runtime::Context& ctx, std::string_view text) { vwritetessorlog(ctx, text, "log\\SyncwellLog.txt"); }

void vWriteLog1(runtime::Context& ctx, std::string_view text) { vwritetessorlog(ctx, text, "log\\SFTPDebugInfo.txt"); }

bool debugging(const runtime::Context& ctx) { return ctx.fileExists("vdebug.txt"); }

void vDebugLog2(runtime::Context& ctx, std::string_view text) {
  if (debugging(ctx)) vWriteLog2(ctx, "Debug " + std::string(text));
}

bool guardedStep(runtime::Context& ctx, const std::function<void()>& step, xb::Where at) {
  const auto error = runtime::guarded(ctx, step, at);
  if (error) {
    // A message may quote what came from outside: a server's name, a file's.
    vWriteLog2(ctx, platform::printable(error->message) + ",Line no:" + std::to_string(error->line) +
                        ",Procedure:" + error->procedure);
    if (!error->details.empty()) vWriteLog2(ctx, platform::printable(runtime::causeOf(*error)));
  }
  return !error;
}

}  // namespace links
