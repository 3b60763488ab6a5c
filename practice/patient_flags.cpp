/*
 * Recounts a patient's open jobs by walking a job table in patient order, and stores the number in
 * the patient's flag row. Both counters run inside counting, which turns an error into a message
 * and false, and end in storeCount, which finds or makes the flag row, locks it and writes it. The
 * walk is over before the flag row is locked, so the lock is held just for the write.
 */
#include "practice/patient_flags.h"

#include <functional>
#include <string>

#include "practice/finders.h"
#include "practice/record_tests.h"
#include "practice/words.h"
#include "runtime/change_log.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace practice {
namespace {

constexpr double kFlagLockSeconds = 5;

struct Count {
  const char* field;
  int value;
  // Written only when `log` is on; otherwise the row gets the count alone.
  int64_t modkey;
  bool log;
};

// Writes a count into the patient's flag row, which is made when missing, under the row's lock.
bool storeCount(Context& ctx, std::string_view patient, const Count& count, const std::string& caller) {
  if (!vvpfset(ctx, patient)) return false;
  xb::WorkArea& vpf = ctx.session.area("vpf");
  if (!runtime::xlock(ctx, kFlagLockSeconds, {}, "vpf")) {
    ctx.notifier.show(caller + " : the flag row of patient " + std::string(words::trimView(patient)) +
                      " stayed locked, so its count was not written");
    return false;
  }
  {
    const runtime::OnExit unlock(ctx, [&vpf] { vpf.unlock(); });
    xb::FieldValues values = {{count.field, count.value}};
    if (count.log) {
      values.push_back({"modkey", count.modkey});
      values.push_back({"modified", ctx.clock.now()});
    }
    vpf.replace(values);
  }
  // The inner block has ended by now, so this function has already released the row when it is
  // logged.
  if (count.log) runtime::qklog(ctx, "vPatFlag", ctx.slocation_, "vpf");
  return true;
}

// Runs a counter; an error is shown under its name, and what it had not yet written stays as it was.
bool counting(Context& ctx, const std::string& caller, const std::function<bool()>& count) {
  bool stored = false;
  const auto error = runtime::guarded(ctx, [&] { stored = count(); });
  if (error) runtime::verrormsgbox(ctx, caller, *error);
  return stored && !error;
}

// Judges one side of an order. updclcnt joins the two sides with "or", so an order with both sides
// open adds 1, not 2.
bool isOpenSide(const xb::WorkArea& o6, const char* pickup, const char* status) {
  return o6.date(pickup).empty() && words::isOneOf(o6.text(status), {"NOR", "EOR", "CAS", "LEN", "TRL"});
}

}  // namespace

bool upddpcnt(Context& ctx, std::string_view patient, int64_t modkey, bool log) {
  return counting(ctx, "updDPCnt()", [&] {
    xb::WorkArea& dp = runtime::selectTable(ctx, "vSpec", "dp");
    dp.setOrder("dpatdate");
    const std::string reference = runtime::padToField(dp, "refnum", patient);
    int open = 0;
    // The padded reference can be compared with the field's text as it stands, and the walk ends
    // at the first row of another patient.
    for (dp.seekPrefix(reference); !dp.eof() && dp.text("refnum") == reference; dp.skip()) {
      if (dp.date("pickupdate").empty() && vSpChkStatus(ctx, dp.text("status"))) ++open;
    }
    return storeCount(ctx, patient, {"spcnt", open, modkey, log}, "updDPCnt()");
  });
}

bool updclcnt(Context& ctx, std::string_view patient, std::optional<int64_t> modkey, bool log) {
  return counting(ctx, "updCLCnt()", [&] {
    runtime::vopendb(ctx, "O6");
    xb::WorkArea& o6 = ctx.session.area("o6");
    const std::string order = o6.order();
    // The count moves `o6`, so its place is remembered by location and job number, provided it
    // stood on a row at all.
    const bool stood = !o6.eof();
    const std::string location = stood ? o6.text("location") : std::string();
    const std::string job = stood ? o6.text("o6jobnum") : std::string();

    o6.setOrder("o6refnum");
    const std::string reference = runtime::padToField(o6, "refnum", patient);
    int open = 0;
    for (o6.seekPrefix(reference); !o6.eof() && o6.text("refnum") == reference; o6.skip()) {
      if (isOpenSide(o6, "rpickup", "rstatus") || isOpenSide(o6, "lpickup", "lstatus")) ++open;
    }
    const int64_t key = modkey ? *modkey : runtime::vnxtnum(ctx, "MK");
    const bool stored = storeCount(ctx, patient, {"clcnt", open, key, log}, "updCLCnt()");
    if (log) {
      if (stood) vo6locate(ctx, location, job);
      ctx.session.area("o6").setOrder(order);
    }
    return stored;
  });
}

}  // namespace practice
