#include "runtime/tables.h"

#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "runtime/mail_settings.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/table_codes.h"

namespace runtime {
namespace {

// Placeholders in a new vHIC row, until the practice enters the insurer's addresses in the main program.
constexpr char kClaimingService[] = "claims.insurer.example/pext";
constexpr char kClaimingTestRecipient[] = "test@insurer.example";

// The current location's own subfolder of `data`; empty unless the practice has several locations.
std::string locationFolder(const Context& ctx) {
  return ctx.flocation_ && !xb::isBlank(ctx.slocation_) ? folderOfLocation("data\\", ctx.slocation_) : "";
}

// The table in the current location's folder, made when missing; the entry's `file` when there are no such folders.
std::string madeLocationFile(Context& ctx, const TableCode& entry) {
  const std::string folder = locationFolder(ctx);
  if (folder.empty()) return std::string(entry.file);
  qkmkdir(ctx, folder);
  return folder + std::string(entry.table);
}

std::string fileOf(Context& ctx, const TableCode& entry) {
  using enum TableCode::Place;
  switch (entry.place) {
    case OwnFileFirst:
      return std::string(ctx.fileExists(entry.file) ? entry.file : entry.table);
    case LocationFolder:
      return locationFolder(ctx).append(entry.table);
    case MadeLocationFolder:
      return ctx.sinitvar_ = madeLocationFile(ctx, entry);
    case Table:
      break;
  }
  return std::string(entry.table);
}

// True when the caller is to close the table.
bool openAndSelect(Context& ctx, const TableCode& entry) {
  const std::string alias = xb::lower(entry.code);
  if (entry.place == TableCode::Place::MadeLocationFolder) ctx.sinitvar_.clear();
  if (ctx.session.used(alias) || entry.table.empty()) {
    xb::WorkArea& area = ctx.session.select(alias);
    if (entry.has(TableCode::OrderOnEveryCall)) area.setOrder(entry.order);
    return false;
  }
  ctx.session.use(fileOf(ctx, entry),
                  {.alias = alias,
                   .mode = entry.has(TableCode::DefaultMode) ? xb::OpenMode::Default : xb::OpenMode::Shared,
                   .order = std::string(entry.order),
                   .again = entry.has(TableCode::OpensAgain)});
  return !entry.has(TableCode::StaysOpen);
}

void selectUnknown(Context& ctx, const std::string& code) {
  if (ctx.fdebug_) ctx.notifier.show("         vOpenDB() : Unknown Alias '" + code + "'.");
  ctx.session.select(code);
}

void appendHicRow(xb::WorkArea& hic, std::string_view location) {
  hic.append({{"location", location},
              {"server", kClaimingService},
              {"recipient", kClaimingTestRecipient},
              {"nxtclaimid", "A0001"},
              {"cryptopath", "C:\\QX4\\HIC\\"}});
  hic.unlock();
}

// The tables with one settings row per location find that row, or add it, on every call.
void findSettingsRow(Context& ctx, const TableCode& entry, std::string_view location) {
  using enum TableCode::Row;
  xb::WorkArea& area = ctx.session.current();
  switch (entry.row) {
    case Location:
    case LocationOrNew:
      area.goTop();
      if (ctx.flocation_ || !xb::isBlank(location)) locateLocation(area, location);
      if (entry.row == LocationOrNew && area.eof()) appendHicRow(area, location);
      break;
    case CardTerminal:
      if (area.reccount() == 0) vhcpcfgappend(ctx, ctx.slocation_);
      if (ctx.flocation_) locateLocation(area, ctx.slocation_);
      break;
    case Mail:
      vopenemail(ctx, ctx.slocation_);
      break;
    case None:
      break;
  }
}

// Unlike locateLocation this follows the program's comparison setting, so a short text may match as a prefix.
void findMatchingLocation(Context& ctx, std::string_view location) {
  xb::WorkArea& area = ctx.session.current();
  const xb::Column& field = area.column("location");
  area.locate([&] { return xb::textEquals(area.row().chars(field), location, ctx.session.settings().exact); });
}

}  // namespace

bool vopendb(Context& ctx, std::string_view code, std::string_view location) {
  ctx.ferror_ = false;
  // For the rest of the call a label that is empty names this procedure; the caller's labels come back at its end.
  const std::string callersProgram = ctx.sprog_, callersProcedure = ctx.sproc_;
  if (ctx.sprog_.empty()) ctx.sprog_ = "vopendb";
  if (ctx.sproc_.empty()) ctx.sproc_ = "vopendb";
  ctx.errorHandler = ctx.sprog_ == "QX480" ? ctx.qkError : qkErrorX;
  ctx.session.settings().near = false;
  ctx.session.settings().hideDeleted = true;

  const std::string name = xb::upper(code);
  bool opened = false;
  const auto failure = guarded(ctx, [&] {
    const TableCode* entry = findTableCode(name);
    if (entry) {
      opened = openAndSelect(ctx, *entry);
      findSettingsRow(ctx, *entry, location);
    } else {
      selectUnknown(ctx, name);
    }
    if (!xb::isBlank(location) && !(entry && entry->has(TableCode::KeepsPointer))) findMatchingLocation(ctx, location);
  });
  if (failure) {
    ctx.notifier.alarm("vOpenDB() : failed to open '" + name + "'");
    ctx.notifier.alarm(causeOf(*failure));
    ctx.ferror_ = true;
    qkuspend();
  }
  ctx.sprog_ = callersProgram;
  ctx.sproc_ = callersProcedure;
  return opened;
}

bool vclosedb(Context& ctx, std::string_view alias) {
  return !guarded(ctx, [&] { ctx.session.close(alias); });
}

void vhcpcfgappend(Context& ctx, std::string_view location) {
  ctx.session.select("hcpcfg").append(
      {{"location", location}, {"itemprefix", "0"}, {"timeout", 80}, {"timeoutsnd", 600}});
}

}  // namespace runtime
