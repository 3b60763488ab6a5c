#include "import/claims.h"

#include <random>
#include <tuple>

#include "link/log.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace importer {
namespace {

using runtime::Context;
using namespace std::chrono_literals;

constexpr char kClaimTable[] = "data\\vlockfile";
constexpr char kClaimAlias[] = "vlockfile";
constexpr char kLockFile[] = "syncwell\\LockFile.lock";
constexpr std::chrono::milliseconds kLockWait = 5s;

bool lockTable(Context& ctx, xb::WorkArea& claims) {
  for (std::chrono::milliseconds waited{0}; !claims.lockFile(); waited += runtime::kRetryPause) {
    if (waited >= kLockWait) return false;
    ctx.clock.sleep(runtime::kRetryPause);
  }
  return true;
}

// With the table to ourselves: claims the file unless another holds a claim on it that counts.
bool takeRow(Context& ctx, xb::WorkArea& claims, std::string_view fileName) {
  // Cut to the field, it would share its claim with every other name of the same beginning.
  if (fileName.size() > static_cast<size_t>(claims.column("filename").length)) {
    links::vWriteLog2(ctx, "The queued file " + platform::printable(fileName) +
                               " is not applied: its name is longer than a claim holds");
    return false;
  }
  const xb::DateTime now = ctx.clock.now();
  claims.setOrder("filename");
  if (!claims.seek(runtime::padToField(claims, "filename", fileName))) {
    claims.append({{"filename", fileName}, {"createdate", now}});
    return true;
  }
  if (now.secondsSince(claims.dateTime("createdate")) <= kClaimSeconds) return false;
  claims.replace("createdate", now);
  return true;
}

// True when claimed. The table is closed afterwards. Error 108 when its lock does not come.
bool claimInTable(Context& ctx, std::string_view fileName) {
  const runtime::OnExit close(ctx, [&] { runtime::vclosedb(ctx, kClaimAlias); });
  xb::WorkArea& claims = runtime::selectTable(ctx, kClaimTable, kClaimAlias);
  if (!lockTable(ctx, claims)) xb::raise(xb::err::FileInUse, claims.path().string(), "lock the table");
  const runtime::OnExit unlock(ctx, [&] { claims.unlock(); });
  return takeRow(ctx, claims, fileName);
}

// The exclusive open keeps out every other process that claims, or is to claim, a patient file. The claim goes stale
// like the others, so that a file whose patient was held by another is applied on a later pass.
bool claimPatientFile(Context& ctx, std::string_view fileName) {
  bool claimed = false;
  // An exclusive open that is refused means that another process is claiming: the file stays queued for later.
  std::ignore = runtime::guarded(ctx, [&] {
    runtime::vclosedb(ctx, kClaimAlias);
    const runtime::OnExit close(ctx, [&] { runtime::vclosedb(ctx, kClaimAlias); });
    xb::WorkArea& claims = ctx.session.use(kClaimTable, {.alias = kClaimAlias, .mode = xb::OpenMode::Exclusive});
    claimed = takeRow(ctx, claims, fileName);
  });
  return claimed;
}

// Between 0.2 and 0.5 seconds, so that processes that keep meeting fall out of step.
std::chrono::milliseconds lockFilePause() {
  static std::mt19937 random{std::random_device{}()};
  return 200ms + std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random));
}

}  // namespace

bool FileInProcess(Context& ctx, std::string_view fileName, Claim claim) {
  switch (claim) {
    case Claim::Table: {
      bool claimed = false;
      // A claim that fails (the table's lock did not come) leaves the file queued for the next pass.
      std::ignore = runtime::guarded(ctx, [&] { claimed = claimInTable(ctx, fileName); });
      return !claimed;
    }
    case Claim::PatientTable:
      return !claimPatientFile(ctx, fileName);
    case Claim::LockFile:
      return fileinprocessv2(ctx, fileName);
  }
  return true;
}

platform::Descriptor TryExclLockFile(Context& ctx) {
  platform::Descriptor lock;
  // No lock is the answer to any failure; the caller logs it.
  std::ignore = runtime::guarded(ctx, [&] {
    runtime::xMD(ctx, kLockFile);
    const std::filesystem::path file = ctx.path(kLockFile);
    const std::chrono::milliseconds pause = lockFilePause();
    for (std::chrono::milliseconds waited{0}; !(lock = platform::openExclusively(file)); waited += pause) {
      if (waited + pause > kLockWait) return;
      ctx.clock.sleep(pause);
    }
  });
  return lock;
}

bool fileinprocessv2(Context& ctx, std::string_view fileName) {
  const platform::Descriptor lock = TryExclLockFile(ctx);
  if (!lock) {
    links::vWriteLog2(ctx, "An error occurred in the TryExclLockFile function.");
    return true;
  }
  bool claimed = false;
  const auto error = runtime::guarded(ctx, [&] { claimed = claimInTable(ctx, fileName); });
  if (error) links::vWriteLog2(ctx, "An error occurred in the FileInProcessV2 function. \r" + error->message);
  return !claimed;
}

void RemoveFileInProcess(Context& ctx, std::string_view fileName) {
  const auto error = runtime::guarded(ctx, [&] {
    const runtime::OnExit close(ctx, [&] { runtime::vclosedb(ctx, kClaimAlias); });
    xb::WorkArea& claims = runtime::selectTable(ctx, kClaimTable, kClaimAlias);
    claims.setOrder("filename");
    if (claims.seek(runtime::padToField(claims, "filename", fileName))) claims.markDeleted();
  });
  // The claim stays, and keeps the file from other processes until it goes stale.
  if (error) links::vWriteLog2(ctx, "Cannot release the claim on " + std::string(fileName) + ": " + error->message);
}

}  // namespace importer
