/*
 * Finds bills, payments and their allocation rows, judges their status codes, rounds GST, works
 * out balances and adds bill lines. A successful search leaves its work area on the row found, and
 * callers read the fields from there; the tests that search by number therefore move the pointer
 * as well. Where a key holds no location, the first hit may belong to another location, and the
 * search goes on among the rows with the same numbers. Changes are marked for upload through one
 * shared set of fields.
 */
#include "practice/records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "practice/finding.h"
#include "practice/words.h"
#include "runtime/change_log.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

using finding::firstAmong;
using finding::missed;
using runtime::padToField;
using runtime::selectTable;

// An empty status counts as valid. Payments are judged by the shorter list in vpystatus, where "Z"
// and "I" pass.
bool vvastatus(std::string_view status) { return !words::isOneOf(words::trimView(status), {"D", "X", "V", "Z", "I"}); }

bool vBPStatusDeleted(std::string_view status) { return !vvastatus(status); }

bool vpystatus(std::string_view status) { return !words::isOneOf(words::trimView(status), {"D", "X", "V"}); }

bool vcsstatus(std::string_view status) { return words::isOneOf(words::trimView(status), {"E", "P", ""}); }

bool vPYDeleted(Context& ctx, std::string_view location, std::string_view payment) {
  // False can mean a payment that counts or one that was not found, so it does not prove that the
  // payment exists.
  return vpylocate(ctx, location, payment) && !vpystatus(ctx.session.area("py").text("status"));
}

bool vPYHICAPS(Context& ctx, std::string_view location, std::string_view payment) {
  if (!vpylocate(ctx, location, payment)) return false;
  const xb::WorkArea& py = ctx.session.area("py");
  // Of the statuses only "V" rules a payment out here; "D" and "X" are not tested.
  return !py.trimmed("hcpid").empty() && py.trimmed("status") != "V" && words::key(py.text("paytype")) == "HICAPS" &&
         !py.trimmed("paytype1").empty();
}

bool vvalocate(Context& ctx, std::string_view location, std::string_view bill) {
  xb::WorkArea& va = selectTable(ctx, "vAccount", "va");
  va.setOrder("locaccnum");
  ctx.session.settings().near = true;
  const std::string key = padToField(va, "location", location) + padToField(va, "accnum", bill);
  return va.seek(key) || missed(va);
}

bool vpylocate(Context& ctx, std::string_view location, std::string_view payment, bool checkStatus) {
  xb::WorkArea& py = selectTable(ctx, "vPayment", "py");
  py.setOrder("locpaynum");
  const std::string key = padToField(py, "location", location) + padToField(py, "payref", payment);
  if (!py.seek(key)) return missed(py);
  // With `checkStatus`, a payment that does not count gives the same result as one that is
  // missing.
  return !checkStatus || vpystatus(py.text("status")) || missed(py);
}

bool vpyilocate(Context& ctx, std::string_view paymentLocation, std::string_view payment, std::string_view billLocation,
                std::string_view bill) {
  // The table is only selected here, not opened, so `pyi` must already be open.
  xb::WorkArea& pyi = ctx.session.select("pyi");
  pyi.setOrder("pyipaynum");
  const std::string number = padToField(pyi, "paynum", payment);
  const std::string billNumber = padToField(pyi, "accnum", bill);
  if (!pyi.seek(number + billNumber)) return missed(pyi);
  // Without separate locations the numbers alone decide, and the first hit is the answer.
  // Otherwise the rows sharing both numbers are searched for the one whose payment and bill
  // locations both match.
  if (!ctx.flocation_) return true;
  const std::string wantedPayment = padToField(pyi, "location", paymentLocation);
  const std::string wantedBill = padToField(pyi, "accnumloc", billLocation);
  return firstAmong(
      pyi, [&] { return pyi.text("paynum") == number && pyi.text("accnum") == billNumber; },
      [&] { return pyi.text("location") == wantedPayment && pyi.text("accnumloc") == wantedBill; });
}

bool vchqlocate(Context& ctx, std::string_view location, std::string_view reference, std::string_view position) {
  runtime::vopendb(ctx, "CH");
  xb::WorkArea& ch = ctx.session.area("ch");
  ch.setOrder("chaccref");
  const std::string accref = padToField(ch, "accref", reference);
  const std::string ipos = padToField(ch, "ipos", position);
  if (!ch.seek(accref + ipos)) return missed(ch);
  // The key holds reference and position only, so the location is compared here, row by row, when
  // locations are in use.
  if (!ctx.flocation_) return true;
  const std::string wanted = padToField(ch, "location", location);
  return firstAmong(
      ch, [&] { return ch.text("accref") == accref && ch.text("ipos") == ipos; },
      [&] { return ch.text("location") == wanted; });
}

bool vlocationsame(const Context& ctx, std::string_view first, std::string_view second) {
  // Without separate locations any two are the same. Padding to 3 makes "A" and "A  " equal.
  return !ctx.flocation_ || runtime::xpad(first, 3) == runtime::xpad(second, 3);
}

// On the amount's decimal text, as the main program's engine reads a number (15 significant digits), not on its
// double: 0.00785 is held a shade below the half, and the cut at 6 decimals would keep it there. Once cut, only the
// fifth decimal decides the rounding at 4.
double vgstround(double amount) {
  const double magnitude = std::fabs(amount);
  if (!(magnitude < 1e14)) return amount;  // no decimals left to round, or no number
  char text[32];
  // For 0.00785 the text is 7.85000000000000e-03, so the digits begin 785 and `point` is -2. The
  // loop below takes the digits 7 and 8 as 78 units, the next digit 5 lifts them to 79, and the
  // result is 0.0079.
  std::snprintf(text, sizeof text, "%.14e", magnitude);  // d.dddddddddddddde+XX
  const std::string digits = text[0] + std::string(text + 2, 14);
  const int point = std::atoi(std::strchr(text, 'e') + 1) + 1;  // digits before the decimal point
  // Positions outside the 15 digits read as 0. Very small amounts, whose `point` is far below 0,
  // therefore come out as 0.
  const auto digitAt = [&](int at) { return at >= 0 && at < std::ssize(digits) ? digits[at] - '0' : 0; };
  // The limit of 1e14 above keeps this within 1e18, which fits the type.
  long long units = 0;  // of 0.0001
  for (int at = 0; at < point + 4; ++at) units = units * 10 + digitAt(at);
  if (digitAt(point + 4) >= 5) ++units;
  const double rounded = static_cast<double>(units) / 1e4;
  // The sign is put back last, so halves round away from 0 on both sides: -0.00785 gives -0.0079.
  return amount < 0 ? -rounded : rounded;
}

double vabal(Context& ctx) {
  const xb::WorkArea& va = ctx.session.area("va");
  // The parts are added, so whatever pays the bill off must carry the opposite sign to `pamount`:
  // 100 with a `bbpatpay` of -30 leaves 70.
  return va.number("pamount") + va.number("payalloc") + va.number("hcppay") + va.number("ppayment") +
         va.number("bbpatpay") + va.number("refund");
}

std::string vaitemalias(Context& ctx, std::string_view paidBy) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "CO");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("cocode");
  const std::string code = padToField(co, "code", paidBy);
  std::string alias;
  if (co.seek(xb::upper(padToField(co, "group", "BB") + code))) alias = co.trimmed("alias");
  // A code without an entry, or whose entry has no alias, stands for itself; either way the result
  // is brought to width 4.
  return runtime::xpad(alias.empty() ? code : alias, 4);
}

xb::FieldValues uploadMarks(const xb::WorkArea& area) {
  // The new `modiid` is one above the stored value, so each call must be followed by its write
  // before the next, or two changes would get the same number.
  return {{"lupload", true}, {"sendcount", 0}, {"acked", false}, {"modiid", area.number("modiid") + 1}};
}

void markForUpload(xb::WorkArea& area) { area.replace(uploadMarks(area)); }

void replaceForUpload(xb::WorkArea& area, xb::FieldValues values) {
  // The marks join the caller's values, so that the data and its upload marks go out in one
  // replace.
  for (xb::FieldValue& mark : uploadMarks(area)) values.push_back(std::move(mark));
  area.replace(values);
}

int vviitemadd(Context& ctx, std::string_view location, std::string_view bill, int lineCounter, std::string_view paidBy,
               std::string_view code, std::string_view item, std::string_view description, double quantity,
               double amount, double gstPercent, double gstAmount, std::string_view batch, double costWithoutGst,
               double cost, std::string_view codeLocation) {
  // The result serves as the counter for the next line: 3 writes position 4 and returns 4. The
  // counter is taken as given and not checked against the lines of the bill.
  const int position = lineCounter + 1;
  ctx.session.select("vi");
  runtime::qkappend(ctx);
  xb::WorkArea& vi = ctx.session.area("vi");
  vi.replace({{"location", location},
              {"accnum", bill},
              {"ipos", position},
              {"paidby", paidBy},
              {"codeloc", codeLocation},
              {"code", code},
              {"itemcode", item},
              {"itemdesc", description},
              {"qty", quantity},
              {"itemamt", amount},
              {"taxamt", gstAmount},
              {"taxpc", gstPercent},
              {"excost", costWithoutGst},
              {"cost", cost},
              {"billing", batch},
              {"modified", ctx.clock.now()}});
  // Logged only after the fields are filled, while `vi` still stands on the new line.
  runtime::qklog(ctx, "vAccItem", location, "vi");
  return position;
}

bool vvapyclose(Context& ctx) {
  for (const char* alias : {"va", "vi", "py", "pyi"}) ctx.session.close(alias);
  return true;
}

}  // namespace practice
