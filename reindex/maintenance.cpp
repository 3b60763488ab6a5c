/*
 * Checks and repairs stored practice records: bulk-bill batches, codes, banking periods, key
 * counters, claim payments, frame brands and lens codes. VerifyDB() runs the batch and code checks
 * first, then the banking and bulk-bill ones, and handles the counters last, after closing the
 * tables. vHICPayCheck(), vFrameBrand() and vLensUse() stand apart from that run. The routines
 * share open tables through session aliases such as "bb", "co" and "ba", and a call can move a
 * record pointer or the selection. That is why rows are gathered before they are worked on and
 * areas are selected again before a lock or an append.
 */
#include "reindex/maintenance.h"

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/text.h"
#include "practice/banking_numbers.h"
#include "practice/bulk_bills.h"
#include "practice/codes.h"
#include "runtime/change_log.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace reindex {
namespace {

using runtime::Context;

// verifyCounters() leaves a counter alone up to and including its end value: 9,999,990 stays and
// 9,999,991 is reset.
constexpr double kKeyCounterEnd = 9999990;
constexpr double kAppointmentCounterEnd = 99999990;
constexpr double kLockSeconds = 3;
constexpr int kHighestBatchNumber = 99999;

// A counter's table and key field, and where its keys count as high and where the lower half ends.
struct KeyTable {
  std::string_view table;
  std::string_view field;
};
struct KeyLimits {
  double high;
  double lowerHalf;
};

// One above the highest key of the tables while every key stays below the high mark; once one does not, one above
// the highest key of the lower half, or 1.
int64_t nextAfterKeys(Run& run, std::initializer_list<KeyTable> tables, KeyLimits limits) {
  // With the limits 9,000,000 and 5,000,000, the keys 40 and 6,000,000 give 6,000,001. Add a key
  // of 9,000,001 and the answer falls to 41, since keys from the lower-half limit up no longer
  // count. Tables that do not exist are skipped, and no keys at all give 1.
  Context& ctx = run.ctx;
  double highest = 0, highestLow = 0;
  for (const KeyTable& source : tables) {
    if (!ctx.fileExists("data\\" + std::string(source.table) + ".dbf")) continue;
    // Opened again under an alias of its own, so an area already open on the same table keeps its
    // place and order.
    xb::WorkArea& keys =
        ctx.session.use(source.table, {.alias = "keyscan", .mode = xb::OpenMode::Shared, .again = true});
    keys.setOrder("");
    const bool text = keys.column(source.field).type == 'C';
    for (keys.goTop(); !keys.eof(); keys.skip()) {
      const double value = text ? xb::val(keys.text(source.field)) : keys.number(source.field);
      highest = std::max(highest, value);
      if (value < limits.lowerHalf) highestLow = std::max(highestLow, value);
    }
    ctx.session.close("keyscan");
  }
  return static_cast<int64_t>(highest < limits.high ? highest : highestLow) + 1;
}

// The lock is taken on the selected area, hence the select first. If it is not granted in time,
// the row stays as it is and the result is false; the callers here go on to the next row.
bool deleteUnderLock(Context& ctx, xb::WorkArea& area) {
  ctx.session.select(area.alias());
  if (!runtime::xlock(ctx, kLockSeconds)) return false;
  area.markDeleted();
  area.unlock();
  return true;
}

// An alias that is already open is reused with whatever order and position it has, so callers set
// their own order afterwards.
xb::WorkArea& openShared(Context& ctx, std::string_view table, const std::string& alias) {
  if (ctx.session.used(alias)) return ctx.session.select(alias);
  return ctx.session.use(table, {.alias = alias, .mode = xb::OpenMode::Shared});
}

// 1: every batch has a key, and every batch but the newest of its location and type has an end date.
void verifyBatches(Run& run) {
  Context& ctx = run.ctx;
  ctx.notifier.show("Checking Bulk Billing database");
  xb::WorkArea& bb = openShared(ctx, "vBBill", "bb");
  bb.setOrder("locbbtype");
  std::string after;  // location and type of the row visited before, the next in the tag
  bool first = true;
  for (bb.goBottom(); !bb.eof() && !bb.bof(); bb.skip(-1)) {
    const std::string kind = bb.text("location") + bb.text("billtype");
    if (xb::isBlank(bb.text("pkey"))) {
      const std::string key = xPKeyGet(run, 'C', static_cast<int>(bb.column("pkey").length));
      // xPKeyGet() works with the defaults table, so "bb" is made the selected area again. An
      // empty key means none was to be had, and the field stays blank.
      ctx.session.select("bb");
      if (!key.empty()) bb.replace("pkey", key);
    }
    // The walk runs backwards, so the first row met of each location and type is the newest and
    // may stay open. Of three open batches of one type, the last is left alone and the two before
    // it are closed, each on its own from-date.
    if (!first && kind == after && bb.date("todate").empty()) bb.replace("todate", bb.date("fromdate"));
    after = kind;
    first = false;
  }
}

// 2 and 3: no code without a group, no row twice in a row, no paid-by code without its bulk-bill type.
void verifyCodes(Run& run) {
  Context& ctx = run.ctx;
  ctx.notifier.show("Checking vCode database");
  xb::WorkArea& co = openShared(ctx, "vCode", "co");
  co.setOrder("cocode");
  // Record numbers are collected first, so that the walk along the tag is finished before a row is
  // deleted. Of a run of equal rows the first stays.
  std::vector<uint32_t> doomed;
  std::string previous;
  bool first = true;
  for (co.goTop(); !co.eof(); co.skip()) {
    const std::string key = co.text("location") + co.text("group") + co.text("code");
    if (xb::isBlank(co.text("group")) || (!first && key == previous)) doomed.push_back(co.recno());
    previous = key;
    first = false;
  }
  for (const uint32_t recno : doomed) {
    co.goTo(recno);
    deleteUnderLock(ctx, co);
  }

  // Gathered before checking, because vcodevalid() works on this same area and would break off the
  // walk. The goTo() below returns to the row for the same reason.
  std::vector<std::pair<uint32_t, std::string>> paidBy;
  for (co.seekPrefix("PB"); !co.eof() && co.text("group") == "PB"; co.skip()) {
    paidBy.push_back({co.recno(), co.text("code")});
  }
  // Paid-by codes that are kept without a bulk-bill code of the same name. They are listed without
  // padding, so the field is trimmed for the lookup.
  static const std::set<std::string, std::less<>> kPatientCodes = {"P", "PF", "PL", "PS", "PY", "RF", "PC"};
  for (const auto& [recno, code] : paidBy) {
    if (kPatientCodes.contains(platform::trim(code))) continue;
    if (practice::vcodevalid(ctx, "BB", code)) continue;
    co.goTo(recno);
    deleteUnderLock(ctx, co);
  }
}

// 6: counters about to wrap start again above the keys in use.
void verifyCounters(Run& run) {
  Context& ctx = run.ctx;
  xb::WorkArea& de = ctx.session.use("vDefault", {.alias = "de", .mode = xb::OpenMode::Shared});
  struct Reset {
    const char* field;
    double end;
    int64_t (*next)(Run&);
  };
  for (de.goTop(); !de.eof(); de.skip()) {
    for (const Reset& reset : {Reset{"pkey", kKeyCounterEnd, vPKeyTest}, Reset{"appoint", kAppointmentCounterEnd, vAPPKeyTest},
                               Reset{"rsid", kKeyCounterEnd, vRSPKeyTest}}) {
      if (de.number(reset.field) <= reset.end) continue;
      // The key scan opens and closes an area of its own, so "de" is selected and its row found
      // again before the lock. The scan comes before the lock, which is then held for the write
      // only. Without the lock this counter keeps its value and the next is tried.
      const uint32_t row = de.recno();
      const int64_t value = reset.next(run);
      ctx.session.select("de");
      de.goTo(row);
      if (!runtime::xlock(ctx, kLockSeconds)) continue;
      de.replace(reset.field, static_cast<double>(value));
      de.unlock();
    }
  }
  ctx.session.close("de");
}

}  // namespace

// A counter result of 0 stands for no key. For type 'C' it becomes an empty string, which callers
// must test; for other types it comes back as "0". The caller's selected area is restored on
// return.
std::string xPKeyGet(Run& run, char type, int length) {
  Context& ctx = run.ctx;
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  runtime::vdefaultopen(ctx);
  // The counter starts again at 1 from 0 and from 9,999,999.
  const int64_t key = runtime::vnxtnum(ctx, "PK");
  if (type == 'C') return key == 0 ? std::string() : xb::str(static_cast<double>(key), length);
  return std::to_string(key);
}

int64_t vPKeyTest(Run& run) {
  // Every table whose keys the general counter hands out.
  return nextAfterKeys(run, {{"vFrame", "pkey"}, {"vCode", "pkey"}, {"vPayItem", "pkey"}, {"vBBill", "pkey"}},
                       {9000000, 5000000});
}

// The same rule as vPKeyTest() with limits ten times as high.
int64_t vAPPKeyTest(Run& run) { return nextAfterKeys(run, {{"vAppoint", "pkey"}}, {90000000, 50000000}); }

int64_t vRSPKeyTest(Run& run) { return nextAfterKeys(run, {{"vRestock", "id"}}, {9000000, 5000000}); }

// On success "ba" stands on the first matching row, and its order stays changed. The location is
// padded to the field width, because the type follows it in the key; a blank location looks for
// the type at any location.
bool vBankFind(Run& run, std::string_view location, std::string_view bankType) {
  Context& ctx = run.ctx;
  runtime::vopendb(ctx, "BA");
  xb::WorkArea& ba = ctx.session.area("ba");
  if (xb::isBlank(location)) {
    ba.setOrder("banktype");
    return ba.seekPrefix(bankType);
  }
  ba.setOrder("locbank");
  return ba.seekPrefix(runtime::padToField(ba, "location", location) + std::string(bankType));
}

bool VerifyBank(Run& run, std::string_view location) {
  Context& ctx = run.ctx;
  const bool opened = runtime::vdefaultopen(ctx, location);
  const bool twoStreams = ctx.session.area("de").number("bankcnt") == 2;
  runtime::vdefaultclose(ctx, opened);

  runtime::vopendb(ctx, "BA");
  xb::WorkArea& ba = ctx.session.area("ba");
  struct Stream {
    const char* type;
    const char* first;
  };
  std::vector<Stream> streams = {{"A", "000001"}};
  if (twoStreams) streams.push_back({"D", "100001"});
  for (const Stream& stream : streams) {
    if (vBankFind(run, location, stream.type)) continue;
    ctx.notifier.show("Adding Banking record");
    ctx.session.select("ba");
    runtime::qkappend(ctx);
    ba.replace({{"location", std::string(location)},
                {"banktype", stream.type},
                {"bankingno", stream.first},
                {"startdate", ctx.clock.today()}});
    ba.unlock();
  }
  // The newest period of each stream is open.
  for (const Stream& stream : streams) {
    // vbanklast() leaves "ba" on the row it found, and the lines below rely on that position.
    if (practice::vbanklast(ctx, location, stream.type).empty()) continue;
    if (ba.date("enddate").empty()) continue;
    ba.replace({{"bankdate", xb::Date{}}, {"enddate", xb::Date{}}});
  }
  return true;
}

bool AddNewBB(Run& run, std::string_view billType, std::string_view location, std::string_view user) {
  Context& ctx = run.ctx;
  // The key is fetched before anything is appended, so a failure here leaves no half-filled row.
  const std::string key = practice::vbbpkeynew(ctx, location);
  if (key.empty()) return false;
  runtime::vopendb(ctx, "BB");
  xb::WorkArea& bb = ctx.session.area("bb");
  const std::string place = runtime::padToField(bb, "location", location);
  const auto numberOf = [&] { return static_cast<int>(xb::val(bb.text("billno").substr(1))); };
  int number = 1;
  // Batches are numbered in one series when locations are not in use or several doctors share the
  // practice; the bottom row of the tag then holds the last number. Otherwise the location's own
  // rows are walked and the last one counts. After "B00007" comes 8, and with no batch the number
  // is 1.
  if (!ctx.flocation_ || (ctx.oquorlex_ && ctx.oquorlex_->fmultidoctor)) {
    bb.setOrder("bbbillno");
    bb.goBottom();
    if (!bb.eof()) number = numberOf() + 1;
  } else {
    bb.setOrder("locbillno");
    for (bool found = bb.seekPrefix(place); found && !bb.eof() && bb.text("location") == place; bb.skip()) {
      number = numberOf() + 1;
    }
  }
  // A larger number would need more than the five digits written below, and the text order of the
  // tags depends on that fixed width.
  if (number > kHighestBatchNumber) {
    ctx.notifier.show("AddNewBB() : the bulk-bill batch numbers have reached B" + std::to_string(kHighestBatchNumber) +
                      ", so no batch of the type " + std::string(billType) + " was added");
    return false;
  }
  ctx.session.select("bb");
  runtime::qkappend(ctx);
  bb.replace({{"location", place},
              {"pkey", key},
              {"billtype", std::string(billType)},
              {"billno", "B" + runtime::xpadzero(number, 5)},
              {"fromdate", ctx.clock.today()},
              {"outstand", "Y"},
              {"paycount", 0},
              {"user", std::string(user)},
              {"modified", ctx.clock.now()}});
  bb.unlock();
  return true;
}

bool VerifyBB(Run& run, std::string_view location) {
  Context& ctx = run.ctx;
  runtime::vopendb(ctx, "CO");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("cocode");
  std::vector<xb::FieldValues> types;
  for (bool found = co.seekPrefix("BB"); found && !co.eof() && co.text("group") == "BB"; co.skip()) {
    // The order matters: the code is read below as type[0] and the flag as type[3].
    types.push_back({{"code", co.text("code")},
                     {"descptn", std::string(platform::trim(co.text("descptn")))},
                     {"xfield3", co.text("xfield3")},
                     {"coflag", co.text("coflag")},
                     {"alias", co.text("alias")}});
  }
  bool everyType = true;
  const std::string user = "VerifyBB(" + std::string(platform::trim(ctx.userid_)) + ")";
  for (const xb::FieldValues& type : types) {
    const std::string code = type[0].value.text();
    const std::string flag = type[3].value.text();
    // Either vbblast2() finds the newest batch or AddNewBB() appends one, and both leave "bb" on
    // that row for the todate test below. A failed append makes the result false, but the
    // remaining types are still handled.
    bool batch = !practice::vbblast2(ctx, location, code).empty();
    if (!batch) {
      batch = AddNewBB(run, code, location, user);
      everyType = batch && everyType;
    }
    // The newest batch of every type is open.
    xb::WorkArea& bb = ctx.session.select("bb");
    if (batch && !bb.eof() && !bb.date("todate").empty() && runtime::xlock(ctx, kLockSeconds)) {
      bb.replace("todate", xb::Date{});
      bb.unlock();
    }
    // And has its paid-by twin.
    if (practice::vcodevalid(ctx, "PB", code)) continue;
    const int64_t key = runtime::vnxtnum(ctx, "PK");
    if (key == 0) {
      ctx.notifier.show("VerifyBB() : no new key for the paid-by code " + code + ", so it was not added");
      everyType = false;
      continue;
    }
    ctx.session.select("co");
    runtime::qkappend(ctx);
    // The twin starts as a copy of the five fields of the bulk-bill code and gets its own group,
    // key and patient type.
    xb::FieldValues row = type;
    row.push_back({"group", "PB"});
    row.push_back({"pkey", static_cast<double>(key)});
    row.push_back({"xfield1", vBBPatType(code, flag)});
    co.replace(row);
    co.unlock();
    runtime::qklog(ctx, "vCode", ctx.slocation_, "co");
  }
  runtime::qkflush(ctx);
  return everyType;
}

// The order decides: AX and DC give an empty text, then the patient codes are tested, and only
// then the flag. "RF" with the flag "Y" is thus "Patient refund", not "Patient rebate". Padding to
// two characters makes "P" match "P ".
std::string vBBPatType(std::string_view code, std::string_view flag) {
  const std::string padded = runtime::xpad(code, 2);
  if (padded == "AX" || padded == "DC") return {};
  if (padded == "P " || padded == "PF" || padded == "PL" || padded == "PS") return "Patient charge";
  if (padded == "PY") return "Patient payment";
  if (padded == "RF") return "Patient refund";
  if (platform::trim(flag) == "Y") return "Patient rebate";
  return "Bulk Billing";
}

bool VerifyDB(Run& run) {
  Context& ctx = run.ctx;
  verifyBatches(run);
  verifyCodes(run);
  ctx.notifier.show("Checking Banking database");
  bool done = VerifyBank(run, ctx.slocation_);
  // VerifyBB() stands on the left of && so that it runs whatever VerifyBank() returned.
  done = VerifyBB(run, ctx.slocation_) && done;
  for (const std::string& alias : ctx.session.aliases()) ctx.session.area(alias).unlock();
  // verifyCounters() opens "de" itself, so the alias must be free by then.
  ctx.session.closeAll();
  verifyCounters(run);
  ctx.notifier.show("Finish checking Bulk Billing database");
  return done;
}

bool vHICPayCheck(Run& run) {
  Context& ctx = run.ctx;
  ctx.session.closeAll();
  xb::WorkArea& claims = ctx.session.use("vHOClaim", {.alias = "vhoclaim", .mode = xb::OpenMode::Exclusive});
  xb::WorkArea& payments = ctx.session.use("vHICPay", {.alias = "vhicpay", .mode = xb::OpenMode::Exclusive});
  using Claim = std::tuple<std::string, std::string, int32_t>;  // location, claim id, send date
  // The map keeps the batch of a claim's first record, the set every batch the claim appears with.
  // If a claim has B00003 and then B00005, a payment on B00005 stays, while one on B00009 is moved
  // to B00003. A payment without a claim of the same location, id and date is left alone.
  std::map<Claim, std::string> firstBatch;
  std::set<std::pair<Claim, std::string>> batches;
  claims.setOrder("");
  for (claims.goTop(); !claims.eof(); claims.skip()) {
    const Claim claim{claims.text("location"), claims.text("claimid"), claims.date("senddate").jd};
    firstBatch.try_emplace(claim, claims.text("bbillno"));
    batches.insert({claim, claims.text("bbillno")});
  }
  // In record order, a changed batch number cannot move a row within the walk.
  payments.setOrder("");
  for (payments.goTop(); !payments.eof(); payments.skip()) {
    const Claim claim{payments.text("location"), payments.text("claimid"), payments.date("claimdate").jd};
    const std::string batch = payments.text("bbilling");
    if (batches.contains({claim, batch})) continue;
    const auto found = firstBatch.find(claim);
    if (found == firstBatch.end()) continue;
    ctx.notifier.show("vHICPayCheck() : " + std::get<0>(claim) + " " + std::get<1>(claim) + " " + batch + " -> " +
                      found->second);
    payments.replace("bbilling", found->second);
  }
  ctx.session.closeAll();
  return true;
}

bool vFrBrandAdd(Run& run, std::string_view brand) {
  Context& ctx = run.ctx;
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& frb = openShared(ctx, "vFrBrand", "frb");
  frb.setOrder("brand");
  // The brand is sought in upper case but stored as given, so the search relies on the tag holding
  // upper-case keys.
  if (frb.seek(xb::upper(runtime::padToField(frb, "brand", brand)))) return true;
  runtime::qkappend(ctx);
  frb.replace("brand", std::string(brand));
  frb.unlock();
  return true;
}

bool vFrameBrand(Run& run) {
  Context& ctx = run.ctx;
  ctx.session.closeAll();
  // A practice may have no frame table, and then no brands to list.
  if (!ctx.fileExists("data\\vFrame.dbf")) return true;
  xb::WorkArea& fr = ctx.session.use("vFrame", {.alias = "fr"});
  // Opened ahead of the loop, so that vFrBrandAdd() finds "frb" in use for each frame and does not
  // open it.
  ctx.session.use("vFrBrand", {.alias = "frb", .order = "brand"});
  fr.setOrder("");
  for (fr.goTop(); !fr.eof(); fr.skip()) vFrBrandAdd(run, fr.text("manufact"));
  ctx.session.closeAll();
  return true;
}

bool vLensUse(Run& run) {
  Context& ctx = run.ctx;
  // A practice may have no lens codes.
  if (!ctx.fileExists("data\\vLenCode.dbf")) return true;
  runtime::vopendb(ctx, "LC");
  xb::WorkArea& lc = ctx.session.area("lc");
  lc.setOrder("");
  for (lc.goTop(); !lc.eof(); lc.skip()) {
    const std::string group = lc.text("lensgroup");
    if (xb::isBlank(group)) continue;
    // On success "co" stands on the group's code, whose alias is read next. A blank or unknown
    // group leaves the lens code unchanged.
    if (!practice::vcodevalid(ctx, "LG", platform::trim(group))) continue;
    const std::string use = ctx.session.area("co").text("alias");
    // The value is padded before comparing, so that rows already right are not written again.
    if (lc.text("use") != runtime::padToField(lc, "use", use)) lc.replace("use", use);
  }
  return true;
}

}  // namespace reindex
