/*
 * Brings the rows of the practice's tables up to what the release expects, filling missing keys,
 * types, totals and descriptions. UpDBF sets the order of the steps, and the tables themselves
 * carry the results from one step to the next. Steps open their tables through openAlone,
 * exclusively and in record order, which is why the session is closed so often between them.
 * eachRow does the plain walks; where a step calls practice code for each row, it collects record
 * numbers or keys first and walks that list instead.
 */
#include "updater/main_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "practice/balances.h"
#include "practice/banking_totals.h"
#include "practice/bulk_bills.h"
#include "practice/consult_index.h"
#include "practice/patients.h"
#include "practice/records.h"
#include "practice/verification.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/installation.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "updater/kept_rows.h"
#include "updater/lenses.h"
#include "updater/patients.h"
#include "updater/run.h"
#include "updater/spectacle_jobs.h"
#include "updater/stock.h"
#include "xbase/text.h"

namespace updater {
namespace {

using runtime::Context;

constexpr char kWordDocPrefix[] = "Documents\\WordDoc\\";

// Rounds halves away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13.
double cents(double amount) { return std::round(amount * 100) / 100; }

void showTimed(Context& ctx, RunState& run, const std::string& text) { run.show(text + " " + timeOfDay(ctx)); }

// A table of the pass, opened for it alone, in record order.
xb::WorkArea& openAlone(Context& ctx, std::string_view table, std::string_view alias) {
  // Frees the alias first, in case an earlier step left a table open under it. The exclusive mode
  // is also what the callers that pack the table need.
  ctx.session.close(alias);
  xb::WorkArea& area = ctx.session.use(table, {.alias = std::string(alias), .mode = xb::OpenMode::Exclusive});
  area.setOrder("");
  area.goTop();
  return area;
}

// The first vDefault row's banking accounts.
int bankingAccounts(Context& ctx) {
  const bool opened = runtime::vdefaultopen(ctx);
  const int accounts = static_cast<int>(ctx.session.area("de").number("bankcnt"));
  runtime::vdefaultclose(ctx, opened);
  return accounts;
}

// The type letter of supplier payments and invoices: "A" with one banking account, "D" with two.
std::string supplierType(int accounts) { return accounts <= 1 ? "A" : "D"; }

// Every row of the area (record order) that the session shows, standing on it.
template <class Action>
void eachRow(xb::WorkArea& area, Action&& action) {
  // The skip starts from wherever the action left the area. An action must therefore come back to
  // its row if it moves this area, or rows are passed over or seen twice.
  for (area.goTop(); !area.eof(); area.skip()) action();
}

// Every bulk bill without a key gets a new key of its location; one for which no key comes stays as it is.
void bulkBillKeysFilled(Context& ctx) {
  runtime::vopendb(ctx, "BB");
  xb::WorkArea& bb = ctx.session.area("bb");
  bb.setOrder("");
  // The rows are listed before the first key is made, so the walk does not depend on what
  // vbbpkeynew does with the area. For the same reason each row is gone to again before its key is
  // written.
  std::vector<uint32_t> rows;
  eachRow(bb, [&] {
    if (bb.trimmed("pkey").empty()) rows.push_back(bb.recno());
  });
  for (const uint32_t row : rows) {
    bb.goTo(row);
    const std::string key = practice::vbbpkeynew(ctx, bb.text("location"));
    if (key.empty()) continue;
    bb.goTo(row);
    bb.replace("pkey", key);
  }
}

// A surname or a given name is enough, but either of the two marker texts in given_name means that
// no person is booked, even beside a surname.
bool holdsName(const xb::WorkArea& ap) {
  const std::string given(platform::trim(ap.text("given_name")));
  if (given.empty() && ap.trimmed("sname").empty()) return false;
  return given != "<< Not Available >>" && given != "<<<<  May Be  >>>>";
}

// Compares the whole trimmed status without regard to case: "avai" is a placeholder, "Available"
// is not. A blank status counts as one too.
bool isPlaceholderStatus(std::string_view status) {
  const std::string upper = xb::upper(std::string(platform::trim(status)));
  return upper.empty() || upper == "MAYB" || upper == "AVAI" || upper == "N/A" || upper == "????";
}

void appointmentTemplates(Context& ctx) {
  xb::WorkArea& af = openAlone(ctx, "vAppForm", "af");
  eachRow(af, [&] {
    // Keeps only the first character of the status, in a field of its own; the status field stays
    // as it is. The weekday is filled only where blank, so bookday 3 gives "WED".
    xb::FieldValues values{{"stat", af.text("status").substr(0, 1)}};
    if (af.trimmed("dayofweek").empty()) values.push_back({"dayofweek", WeekStr(static_cast<int>(af.number("bookday")))});
    af.replace(values);
  });
  ctx.session.pack(af);
}

void appointments(Context& ctx) {
  {
    xb::WorkArea& ap = openAlone(ctx, "vAppoint", "ap");
    eachRow(ap, [&] {
      // These rows are packed away before the second walk, so that no new appointment number is
      // spent on a row that goes.
      if (ap.number("booktimes") == -1) ap.markDeleted();
    });
    ctx.session.pack(ap);
  }
  ctx.session.closeAll();
  runtime::vopendb(ctx, "DE");
  xb::WorkArea& ap = openAlone(ctx, "vAppoint", "ap");
  eachRow(ap, [&] {
    xb::FieldValues values;
    if (ap.number("pkey") == 0) values.push_back({"pkey", runtime::vnxtnum(ctx, "AP")});
    // An appointment with a name cannot keep a placeholder status and becomes "Book". A row
    // without a name keeps its status, and so does one with any other status.
    if (holdsName(ap) && isPlaceholderStatus(ap.text("status"))) values.push_back({"status", "Book"});
    if (!values.empty()) ap.replace(values);
  });
}

void versionAndReferenceCounter(Context& ctx) {
  runtime::vdefaultopen(ctx);
  xb::WorkArea& de = ctx.session.area("de");
  de.goTop();
  if (!de.eof()) {
    xb::FieldValues values{{"version", kDatabaseVersion}};
    // Consult references and contact-lens job numbers come from one range.
    const double jobs = de.number("c6jobnum");
    // The reference counter is only ever raised, past the highest job number: with c6jobnum 1200 a
    // conref1 of 900 becomes 1201, while a conref1 of 1500 stays.
    if (jobs > de.number("conref1")) values.push_back({"conref1", jobs + 1});
    de.replace(values);
  }
}

void documentPaths(Context& ctx, RunState& run) {
  showTimed(ctx, run, "Updating wDocument");
  xb::WorkArea& doc = openAlone(ctx, "wDocument", "doc");
  const std::string_view prefix = kWordDocPrefix;
  eachRow(doc, [&] {
    const std::string name = doc.text("filename");
    // Makes the name relative to the document folder: "Documents\WordDoc\a.doc" becomes "a.doc".
    // The test respects case, and a name without the prefix is left alone.
    if (name.starts_with(prefix)) doc.replace("filename", name.substr(prefix.size()));
  });
  ctx.session.close("doc");
}

void reportNotes(Context& ctx, RunState& run) {
  showTimed(ctx, run, "Updating xReport1");
  if (!ctx.session.findTable("xReport1")) return;
  xb::WorkArea& source = openAlone(ctx, "xReport1", "xr1");
  xb::WorkArea& target = openAlone(ctx, "xReport", "xr");
  target.setOrder("RepName");
  bool& exact = ctx.session.settings().exact;
  // Exact comparison is switched on for the seeks, and the guard below puts the old setting back
  // however the function is left.
  const bool wasExact = std::exchange(exact, true);
  const runtime::OnExit restore(ctx, [&] { exact = wasExact; });
  eachRow(source, [&] {
    // The key is in upper case and padded to the width of the target field, to agree with the
    // RepName order. A report that xReport lacks is passed over, not added.
    if (target.seek(runtime::padToField(target, "repname", xb::upper(source.text("repname"))))) {
      target.replace("qknote", source.text("qknote"));
    }
  });
  ctx.session.closeAll();
}

void missingGeneralKeys(Context& ctx, RunState& run) {
  struct Keyed {
    const char* table;
    const char* shown;
  };
  for (const Keyed& keyed : {Keyed{"vKRead", "Updating K-Reading"}, Keyed{"vDoctor", "Updating Doctor/Optometrists details"},
                             Keyed{"vCode", "Updating vCode"}, Keyed{"vItem", "Updating vItem"},
                             Keyed{"vSupplir", "Updating Supplier"}}) {
    showTimed(ctx, run, keyed.shown);
    xb::WorkArea& area = openAlone(ctx, keyed.table, "keyed");
    eachRow(area, [&] {
      // The five tables draw their keys from the same "PK" numbers. Only a key of 0 counts as
      // missing, so rows that other tables may refer to keep theirs.
      if (area.number("pkey") == 0) area.replace("pkey", runtime::vnxtnum(ctx, "PK"));
    });
    ctx.session.close("keyed");
  }
}

void supplierPaymentsAndInvoices(Context& ctx, RunState& run) {
  showTimed(ctx, run, "Updating Supplier Payment table");
  // Read once, before the payment table is opened, and used for payments and invoices alike. Types
  // already stored are not changed to agree with it.
  const std::string type = supplierType(bankingAccounts(ctx));
  {
    xb::WorkArea& xsp = openAlone(ctx, "xSupPay", "xsp");
    eachRow(xsp, [&] {
      xb::FieldValues values;
      if (xsp.trimmed("pkey").empty()) {
        values.push_back({"pkey", "Q" + runtime::xpadzero(runtime::vnxtnum(ctx, "CHQ"), 8)});
      }
      if (xsp.trimmed("type").empty()) values.push_back({"type", type});
      if (!values.empty()) xsp.replace(values);
    });
  }
  ctx.session.closeAll();
  showTimed(ctx, run, "Updating Supplier Invoice table");
  xb::WorkArea& siv = openAlone(ctx, "xSuInv", "siv");
  eachRow(siv, [&] {
    if (siv.trimmed("type").empty()) siv.replace("type", type);
  });
  ctx.session.closeAll();
}

void claimRecipients(Context& ctx) {
  const std::string address = ctx.installation().claimRecipient;
  if (address.empty()) return;  // the installation names none: the stored addresses stay
  xb::WorkArea& hic = openAlone(ctx, "vHIC", "hic");
  eachRow(hic, [&] {
    if (hic.trimmed("recipient") != address) hic.replace("recipient", address);
  });
  ctx.session.close("hic");
}

struct Claim {
  std::string location, claimid, bbillno, type, payprovno;
  xb::Date senddate;
};

// Works in two directions, and the order matters. First the claims are completed, partly from the
// payments; then they are read into memory and the payments are completed from them. A claim with
// a blank type thus already has "MC" when a payment takes its type over.
void insurerClaims(Context& ctx, RunState& run) {
  showTimed(ctx, run, "Updating vHOClaim");
  xb::WorkArea& claims = openAlone(ctx, "vHOClaim", "hoc");
  xb::WorkArea& payments = openAlone(ctx, "vHicPay", "hicpay");
  eachRow(claims, [&] {
    if (claims.trimmed("type").empty()) claims.replace("type", "MC");
  });
  eachRow(claims, [&] {
    xb::FieldValues values;
    // The "0" fields take a copy of the present amounts only while they are zero, so a later run
    // does not overwrite the first copy after the amounts have changed.
    if (claims.number("benclaim0") == 0 && claims.number("benclaim") != 0) {
      values.push_back({"benclaim0", claims.number("benclaim")});
    }
    if (claims.number("noclaim0") == 0 && claims.number("noclaim") != 0) {
      values.push_back({"noclaim0", claims.number("noclaim")});
    }
    // Only a claim with a drpay date and no payrun is looked up. The first payment in record order
    // with the same claimid supplies it; with no such payment the field stays blank.
    if (!claims.date("drpay").empty() && claims.trimmed("payrun").empty()) {
      const std::string claimid = claims.text("claimid");
      if (payments.locate([&] { return payments.text("claimid") == claimid; })) {
        values.push_back({"payrun", payments.text("payrun")});
      }
    }
    if (!values.empty()) claims.replace(values);
  });

  showTimed(ctx, run, "Updating vHICPay");
  std::vector<Claim> all;
  eachRow(claims, [&] {
    all.push_back({claims.text("location"), claims.text("claimid"), claims.text("bbillno"), claims.text("type"),
                   claims.text("payprovno"), claims.date("senddate")});
  });
  // Gives the first match in the record order of vHOClaim, or null. The pointers stay valid
  // because the list no longer changes once it is filled.
  const auto first = [&](auto&& matches) -> const Claim* {
    for (const Claim& claim : all) {
      if (matches(claim)) return &claim;
    }
    return nullptr;
  };
  eachRow(payments, [&] {
    const std::string location = payments.text("location");
    const std::string claimid = payments.text("claimid");
    const xb::Date claimdate = payments.date("claimdate");
    std::string payprovno = payments.text("payprovno");
    std::string bbilling = payments.text("bbilling");
    std::string type = payments.text("type");
    const auto sameClaim = [&](const Claim& claim) { return claim.location == location && claim.claimid == claimid; };
    if (platform::trim(payprovno).empty()) {
      if (const Claim* claim = first(sameClaim)) payprovno = claim->payprovno;
    }
    // A bill number that merely repeats the claim id counts as missing and is replaced by the bill
    // of the first claim with this location and id.
    if (platform::trim(bbilling).empty() || platform::trim(bbilling) == platform::trim(claimid)) {
      if (const Claim* claim = first(sameClaim)) bbilling = claim->bbillno;
    }
    if (platform::trim(type).empty()) {
      // Needs the bill number settled just above: one claim id can stand on several bills, and the
      // type must come from the claim on this one.
      if (const Claim* claim = first([&](const Claim& c) { return sameClaim(c) && c.bbillno == bbilling; })) {
        type = claim->type;
      }
    }
    const bool sentThatDay = first([&](const Claim& c) {
      return sameClaim(c) && c.bbillno == bbilling && c.senddate == claimdate;
    });
    // The date decides between several bills of one claim. If a payment dated 5 March names bill
    // B1, sent on 1 March, and the same claim was sent on bill B2 on 5 March, the payment moves to
    // B2. Without a claim sent that day the bill number stays.
    if (!sentThatDay) {
      if (const Claim* claim = first([&](const Claim& c) { return sameClaim(c) && c.senddate == claimdate; })) {
        bbilling = claim->bbillno;
      }
    }
    xb::FieldValues values;
    // Compared with the stored text, padding included, so only fields that really changed are
    // written and an unchanged payment is not touched.
    if (payprovno != payments.text("payprovno")) values.push_back({"payprovno", payprovno});
    if (bbilling != payments.text("bbilling")) values.push_back({"bbilling", bbilling});
    if (type != payments.text("type")) values.push_back({"type", type});
    if (!values.empty()) payments.replace(values);
  });
}

void bulkBillPaymentsWithoutBill(Context& ctx) {
  ctx.session.closeAll();
  xb::WorkArea& bbpay = openAlone(ctx, "vBBPay", "bbpay");
  // Declared after the table is opened and destroyed after the pack. Once the pack has run, the
  // keeper's copy is the only place where these rows remain.
  RowKeeper keeper(ctx, bbpay, "vBBPay");
  eachRow(bbpay, [&] {
    if (bbpay.trimmed("billno").empty()) keeper.deleteRow("is a bulk-bill payment without a bill number");
  });
  ctx.session.pack(bbpay);
}

void recallLocations(Context& ctx, RunState& run) {
  xb::WorkArea& rc = runtime::selectTable(ctx, "vpRecall", "rc");
  xb::WorkArea& vpf = runtime::selectTable(ctx, "vPatFlag", "vpf");
  showTimed(ctx, run, "Updating Recall");
  vpf.setOrder("pfRefNum");
  rc.setOrder("");
  eachRow(rc, [&] {
    // A recall that has a location keeps it. The others take it from the patient's flag row, found
    // by refnum, and stay blank when there is none.
    if (!rc.trimmed("location").empty()) return;
    if (vpf.seek(rc.text("refnum"))) rc.replace("location", vpf.text("location"));
  });
  ctx.session.closeAll();
}

// The description of a contact lens by its code, from the practice's contact-lens codes; empty when unknown.
std::string contactLensDescription(Context& ctx, std::string_view lens) {
  runtime::vopendb(ctx, "CL");
  xb::WorkArea& cl = ctx.session.area("cl");
  cl.setOrder("clcode");
  return cl.seek(runtime::padToField(cl, "clcode", xb::upper(std::string(lens)))) ? cl.text("cldesc") : std::string();
}

// Fills in what an order can take from the patient, the contact-lens codes and the account. Each
// of these lookups uses other tables, so the orders are walked by a list of record numbers, and
// the new values are gathered first and written in one go.
void contactLensOrders(Context& ctx, RunState& run) {
  showTimed(ctx, run, "Updating CL Order");
  xb::WorkArea& o6 = openAlone(ctx, "vc6Order", "o6");
  const std::vector<uint32_t> rows = [&] {
    std::vector<uint32_t> all;
    eachRow(o6, [&] { all.push_back(o6.recno()); });
    return all;
  }();
  // The bill lookup leaves near seeks on; the rest of the run seeks as before.
  bool& near = ctx.session.settings().near;
  const runtime::OnExit restore(ctx, [&near, wasNear = near] { near = wasNear; });
  for (const uint32_t row : rows) {
    o6.goTo(row);
    xb::FieldValues values;
    // The name is written again for every order whose patient is found, unlike the descriptions
    // and the bill date, which are filled only when empty.
    if (practice::vpatset(ctx, o6.text("refnum"))) {
      const xb::WorkArea& vp = ctx.session.area("vp");
      values.push_back({"patname", runtime::padToField(o6, "patname",
                                                       vp.trimmed("surname") + ", " + vp.trimmed("given_name"))});
    }
    for (const auto& [description, lens] : {std::pair{"rcldesc", "rlensname"}, std::pair{"lcldesc", "llensname"}}) {
      if (o6.trimmed(description).empty() && !o6.trimmed(lens).empty()) {
        // An unknown lens code gives an empty description, so the field remains blank and is tried
        // again at the next run.
        values.push_back({description, contactLensDescription(ctx, o6.trimmed(lens))});
      }
    }
    if (o6.date("billdate").empty() && !o6.trimmed("billno").empty() &&
        practice::vvalocate(ctx, o6.text("location"), o6.text("billno"))) {
      values.push_back({"billdate", ctx.session.area("va").date("accdate")});
    }
    // The lookups above may have moved the order table, so the row is set again before the write.
    o6.goTo(row);
    if (!values.empty()) o6.replace(values);
  }
}

void bulkBillKeys(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  showTimed(ctx, run, "Updating Bulk Bill");
  bulkBillKeysFilled(ctx);
}

}  // namespace

// Days 1 to 6 are Monday to Saturday. Every other number, 0 and 7 included, is Sunday, so no value
// reads outside the table.
std::string WeekStr(int day) {
  static constexpr const char* kDays[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT"};
  return day >= 1 && day <= 6 ? kDays[day - 1] : "SUN";
}

// Recomputes the card and bank amounts of every banking period, adds the totals where they are
// missing, then completes the expenses. Periods are walked by record number because vbanktot runs
// inside the loop.
void upBank(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  showTimed(ctx, run, "Checking Banking record");
  const int accounts = bankingAccounts(ctx);
  xb::WorkArea& ba = openAlone(ctx, "vBanking", "ba");
  std::vector<uint32_t> periods;
  eachRow(ba, [&] { periods.push_back(ba.recno()); });
  for (const uint32_t period : periods) {
    ba.goTo(period);
    const auto n = [&](const char* field) { return ba.number(field); };
    const double cards = n("bankcard") + n("mastercard") + n("visa");
    // With feft "T" or "D" the cards are not part of the deposit. For cashbank 500, cheques 200
    // and cards 300 that gives bankamt 700, ccdep 0 and cceft 300; otherwise bankamt 1000, ccdep
    // 300 and cceft 0.
    const bool cardsByTransfer = ba.trimmed("feft") == "T" || ba.trimmed("feft") == "D";
    const double bankamt = n("cashbank") + n("cheque") + (cardsByTransfer ? 0 : cards);
    xb::FieldValues values{{"ccamt", cents(cards)},
                           {"bankamt", cents(bankamt)},
                           {"ccdep", cardsByTransfer ? 0.0 : cents(cards)},
                           {"cceft", cardsByTransfer ? cents(cards) : 0.0}};
    // A total that is already there is kept. Receipts count cash and banking counts cashbank, so
    // with cash 550, cashbank 500, cheques 200, cards 300 in the deposit and nothing else, 1050
    // was received, 1000 banked, and diff is 50.
    if (n("totalrec") == 0) {
      const double received = n("cash") + n("cheque") + cards + n("directdep") + n("eftpos");
      const double banked = bankamt + n("neft") + n("directdep");
      values.push_back({"totalrec", cents(received)});
      values.push_back({"totalbank", cents(banked)});
      values.push_back({"diff", cents(received - banked)});
    }
    ba.replace(values);
    // The period's totals from its receipts; under the updater's rights a closed period keeps them.
    if (n("taxamt1") == 0 && n("untaxamt1") == 0) {
      practice::vbanktot(ctx, ba.text("banktype"), ba.text("bankingno"), ba.date("startdate"), ba.date("enddate"));
    }
  }
  // With a single account a blank type can only mean "A". With two it would be a guess, so it
  // stays blank.
  if (accounts <= 1) {
    eachRow(ba, [&] {
      if (ba.trimmed("banktype").empty()) ba.replace("banktype", "A");
    });
  }
  xb::WorkArea& ex = openAlone(ctx, "vExpense", "ex");
  eachRow(ex, [&] {
    xb::FieldValues values{{"expcode", xb::upper(ex.text("expcode"))}};
    if (ex.trimmed("pkey").empty()) values.push_back({"pkey", keyText(xPkeyGet(ctx), 8)});
    ex.replace(values);
  });
  ctx.session.closeAll();
  showTimed(ctx, run, "Finish checking Banking record");
}

void CalcVA(Context& ctx) { practice::CalcVA(ctx, {}, {}, false); }

// Expects vDefault open as "de", which UpDBF sees to just before the call. Does nothing unless the
// system code starts with "S".
void upVA(Context& ctx, RunState& run) {
  runtime::vopendb(ctx, "VP");
  xb::WorkArea& de = ctx.session.area("de");
  if (!de.trimmed("system").starts_with("S")) return;
  const int accounts = static_cast<int>(de.number("bankcnt"));
  run.show("Recalculating Account Spectacle database");
  CalcVA(ctx);
  runtime::vopendb(ctx, "VA");
  xb::WorkArea& va = ctx.session.area("va");
  va.setOrder("");
  // One account with a specpay other than 0 is enough to take the practice summary as calculated,
  // and the pass over all patients is left out.
  if (va.locate([&] { return va.number("specpay") != 0; })) return;
  run.show("Recalculating for Practice Summary");
  xb::WorkArea& vp = ctx.session.area("vp");
  vp.setOrder("vprefnum");
  std::vector<std::string> patients;
  eachRow(vp, [&] { patients.push_back(vp.text("refnum")); });
  for (const std::string& patient : patients) {
    // Set for each patient before the vbppay calls, and left at the last patient when the loop
    // ends.
    ctx.srefnum_ = patient;
    if (accounts == 2) practice::vbppay(ctx, patient, "D");
    practice::vbppay(ctx, patient, "A");
  }
}

void UpDBF(Context& ctx, RunState& run) {
  logStep(ctx, "upBDF() : started on");
  upsp(ctx, run);
  upBank(ctx, run);
  upPatCode(ctx, run);

  runtime::vopendb(ctx, "DE");
  // The flag is set only after clsearch has returned, so a search that was broken off runs again
  // at the next update and a finished one does not.
  if (!vDEFlagCheck(ctx, 50, 'Y')) {
    practice::clsearch(ctx);
    vDEFlagSet(ctx, 50, 'Y');
  }
  runtime::vopendb(ctx, "DE");
  // This test must stay ahead of versionAndReferenceCounter, which overwrites the version it
  // reads. After that the account step would be passed over.
  if (ctx.session.area("de").number("version") < 5.33) {
    showTimed(ctx, run, "Updating Account database");
    runtime::vopendb(ctx, "VA");
    xb::WorkArea& va = ctx.session.area("va");
    va.setOrder("");
    eachRow(va, [&] {
      if (va.trimmed("acctype").empty()) va.replace("acctype", "A");
    });
    runtime::vopendb(ctx, "DE");
    upVA(ctx, run);
  }

  ctx.session.closeAll();
  logStep(ctx, "upDBF() : updating Appointment  ");
  showTimed(ctx, run, "Updating Appointment templates");
  showTimed(ctx, run, "Updating Appointment Template database");
  appointmentTemplates(ctx);
  appointments(ctx);

  ctx.session.closeAll();
  logStep(ctx, "upDBF() : updating Letter ");
  logStep(ctx, "upDBF() : updating Restock ");
  upRestock(ctx, run);
  logStep(ctx, "upDBF() : updating Stock ");
  upStock(ctx, run);
  ctx.session.closeAll();

  // A run that ends before this point leaves the old version number in place, so the account step
  // above is done again next time.
  versionAndReferenceCounter(ctx);
  ctx.session.closeAll();
  upLensCode(ctx, run);

  documentPaths(ctx, run);
  reportNotes(ctx, run);
  ctx.session.closeAll();
  missingGeneralKeys(ctx, run);
  supplierPaymentsAndInvoices(ctx, run);
  claimRecipients(ctx);
  insurerClaims(ctx, run);
  bulkBillPaymentsWithoutBill(ctx);
  // Also closes vHOClaim and vHicPay if they are still open, before the last three steps choose
  // their own tables.
  ctx.session.closeAll();
  recallLocations(ctx, run);
  contactLensOrders(ctx, run);
  bulkBillKeys(ctx, run);

  ctx.session.closeAll();
  showTimed(ctx, run, "Completed upDBF");
  logStep(ctx, "upDBF() : return ");
}

}  // namespace updater
