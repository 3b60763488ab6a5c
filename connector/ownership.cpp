/*
 * Decides whether a location may be served now by this computer, through two independent tests.
 * The back-up test compares the clock with three hours derived from a setting. The computer test
 * compares the name in the location's transfer settings row with this computer's, and lets another
 * computer take over once the last run is old enough; how old depends on the location's labs and
 * its patient sync. Both tests put the caller's table selection back when they return.
 */
#include "connector/ownership.h"

#include "link/log.h"
#include "link/sftp_settings.h"
#include "platform/host.h"
#include "platform/text.h"
#include "platform/whole_number.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "xbase/text.h"

namespace connector {
namespace {

using runtime::Context;

constexpr int kWindowLead = 900;                      // seconds before the first hour
constexpr int64_t kSilenceOfALabLocation = 14400;     // 4 hours
constexpr int64_t kSilenceOfAQuietLocation = 180000;  // 50 hours: no active lab and no patient sync

std::string twoCharacters(int hour) { return xb::str(hour, 2); }

// True when one text is a leading part of the other.
bool agreesOverTheShorter(std::string_view status, std::string_view word) {
  // "PEND" is compared with "PENDING" over four characters and an empty status over none, so both
  // agree.
  const size_t length = std::min(status.size(), word.size());
  return status.substr(0, length) == word.substr(0, length);
}

// A failed write is only logged, so the caller goes on to serve the location all the same.
void recordThisComputer(Context& ctx, const std::string& name) {
  if (!links::updateSftpRow(ctx, {{"computer", name}})) links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
  links::vDebugLog2(ctx, "computer name = " + name);
}

}  // namespace

std::array<std::string, 3> GetBackUpHours(int firstHour) {
  // Clock hours run from 0 to 23, so the hours past midnight start again: 22 gives "22", "23", "
  // 0".
  if (firstHour == 22) return {twoCharacters(22), twoCharacters(23), twoCharacters(0)};
  if (firstHour == 23) return {twoCharacters(23), twoCharacters(0), twoCharacters(1)};
  return {twoCharacters(firstHour), twoCharacters(firstHour + 1), twoCharacters(firstHour + 2)};
}

bool IsBackUpHours(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  std::string setting;
  if (runtime::vixfind2(ctx, "BackupHour", location)) setting = ctx.session.current().trimmed("option1");
  const int firstHour = setting.empty() ? 23 : platform::wholeNumber<int>(xb::val(setting));
  const std::array<std::string, 3> hours = GetBackUpHours(firstHour);
  const auto inWindow = [&](xb::DateTime time) {
    return std::find(hours.begin(), hours.end(), twoCharacters(time.hms().hour)) != hours.end();
  };
  const xb::DateTime now = ctx.clock.now();
  // Both times are needed. With a first hour of 22, 21:45 is inside only through the lead (22:00),
  // and 0:50 only through the present hour, since the lead already gives 1:05.
  return inWindow(now.plusSeconds(kWindowLead)) || inWindow(now);
}

std::string thisComputer() {
  const std::string name = platform::computerName();
  // Without a '#' find() gives npos and the whole name is kept; "DESK#ann" becomes "DESK".
  return std::string(platform::trim(name.substr(0, name.find('#'))));
}

bool hasActiveLab(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& labs = runtime::selectTable(ctx, "vlabconfig", "vlabconfig");
  const runtime::OnExit position = runtime::keepPosition(ctx, "vlabconfig");
  // The location is padded to the field's width because it is compared below with the untrimmed
  // field.
  const std::string code = runtime::padToField(labs, "location", location);
  return labs.locate([&] {
    if (labs.text("location") != code) return false;
    const std::string status = xb::upper(platform::trim(labs.text("agstatus")));
    return agreesOverTheShorter(status, "PENDING") || agreesOverTheShorter(status, "APPROVED");
  });
}

bool IsSameComputer(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  const std::string name = thisComputer();
  xb::WorkArea& settings = runtime::selectTable(ctx, links::kSftpTable, links::kSftpTable);
  settings.goTop();
  if (settings.eof()) return true;
  if (!runtime::locateLocation(settings, location)) return true;
  const xb::DateTime lastRun = settings.dateTime("lastrun");
  if (lastRun.empty()) return true;

  const std::string recorded = settings.trimmed("computer");
  if (recorded.empty() || recorded == name) {
    recordThisComputer(ctx, name);
    return true;
  }
  const bool quiet = !hasActiveLab(ctx, location) && !runtime::switchIsOn(ctx, "AppSyncPat", location);
  const int64_t limit = quiet ? kSilenceOfAQuietLocation : kSilenceOfALabLocation;
  // The limit itself still counts as alive: with 4 hours and a last run at 10:00:00, another
  // computer is refused at 14:00:00 and takes over from 14:00:01.
  if (ctx.clock.now().secondsSince(lastRun) <= limit) return false;
  runtime::selectTable(ctx, links::kSftpTable, links::kSftpTable);
  recordThisComputer(ctx, name);
  return true;
}

}  // namespace connector
