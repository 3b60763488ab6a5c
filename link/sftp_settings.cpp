/*
 * Keeps the connector's settings table: finds or makes the row of a location and changes rows
 * under their locks. Locks are waited for on the context's clock and released by an exit guard,
 * also when an error leaves the routine early. The other routines rely on the table being selected
 * and standing on the right row.
 */
#include "link/sftp_settings.h"

#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"

namespace links {
namespace {

using runtime::Context;

constexpr std::chrono::seconds kLockWait{3};

xb::WorkArea& selectSettings(Context& ctx) { return runtime::selectTable(ctx, kSftpTable, kSftpTable); }

// For site A1-B2, "NTH" gives "A1-B2-NTH" and a blank location gives "A1-B2".
std::string accountName(Context& ctx, std::string_view location) {
  const std::string code(platform::trim(location));
  return runtime::siteIdentifier(ctx, location) + (code.empty() ? "" : "-" + code);
}

void lockTable(Context& ctx, xb::WorkArea& table) {
  for (std::chrono::milliseconds waited{0}; !table.lockFile(); waited += runtime::kRetryPause) {
    // The lock is tried once more after the last pause, before the error is raised.
    if (waited >= kLockWait) xb::raise(xb::err::FileInUse, table.path(), "lock the table");
    ctx.clock.sleep(runtime::kRetryPause);
  }
}

void addRow(Context& ctx, xb::WorkArea& settings, std::string_view location) {
  const std::string username = accountName(ctx, location);
  lockTable(ctx, settings);
  const runtime::OnExit unlock(ctx, [&] { settings.unlock(); });
  if (runtime::locateLocation(settings, location)) return;  // another process was quicker
  settings.append({{"location", location},
                   {"username", username},
                   {"remotein", "./order/"},
                   {"localin", "./syncwell/status/"},
                   {"remoteout", "./status/"},
                   {"localout", "./syncwell/"},
                   {"remotecfg", "./config/"},
                   {"imageout", "./images/"},
                   {"createdate", ctx.clock.today()}});
}

}  // namespace

xb::WorkArea& OpenSFTPTable(Context& ctx, std::string_view location) {
  xb::WorkArea& settings = selectSettings(ctx);
  if (!runtime::locateLocation(settings, location)) addRow(ctx, settings, location);
  return settings;
}

bool updateSftpRow(Context& ctx, const xb::FieldValues& values) {
  // Without the lock nothing is written, and there is no lock to release.
  if (!runtime::xlock(ctx, kLockWait.count(), {}, kSftpTable)) return false;
  xb::WorkArea& settings = ctx.session.current();
  const runtime::OnExit unlock(ctx, [&] { settings.unlock(); });
  settings.replace(values);
  return true;
}

void setOnEverySftpRow(Context& ctx, const xb::FieldValue& value) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& settings = selectSettings(ctx);
  // The guards undo in reverse: first the row pointer, then the selection.
  const runtime::OnExit position = runtime::keepPosition(ctx, kSftpTable);
  for (settings.goTop(); !settings.eof(); settings.skip()) {
    // A row that already holds the value is not locked. One whose lock does not come is passed
    // over, and the loop goes on.
    if (settings.get(value.field) != value.value) updateSftpRow(ctx, {value});
  }
}

}  // namespace links
