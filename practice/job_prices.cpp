/*
 * Computes and clears the amounts of the job row where `dp` stands, so `dp` must be open and on
 * that row. The price is built by stripping GST from each part under its own percentage, adding
 * the parts and then applying the job's discount.
 */
#include "practice/job_prices.h"

#include "runtime/context_core.h"
#include "xbase/work_area.h"

namespace practice {
namespace {

// The part without its GST.
double withoutGst(Context& ctx, double amount, double percent) {
  // The divisor below would be 0 here. A part of 0 is passed over silently, and any other amount
  // is told to the user.
  if (percent == -100) {
    const bool blank = amount == 0;
    if (!blank) ctx.notifier.show("vDPExPrice() : a price under a GST of -100 % counts as 0");
    return 0;
  }
  // 110 under 10 per cent gives 100.
  return amount * 100 / (100 + percent);
}

void setToZero(Context& ctx, std::initializer_list<const char*> fields) {
  xb::FieldValues values;
  for (const char* field : fields) values.push_back({field, 0});
  ctx.session.area("dp").replace(values);
}

}  // namespace

double vdpexprice(Context& ctx) {
  const xb::WorkArea& dp = ctx.session.area("dp");
  const auto part = [&](double amount, const char* percent) { return withoutGst(ctx, amount, dp.number(percent)); };
  const double lensDiscount = dp.number("rlensdisnt");
  const bool right = !dp.trimmed("rlentype").empty();
  const bool left = !dp.trimmed("llentype").empty();
  // A discount of -20 with only a right lens goes wholly to the right; with both lenses or
  // neither, each side takes -10.
  const double rightShare = right == left ? lensDiscount / 2 : right ? lensDiscount : 0;
  const double leftShare = lensDiscount - rightShare;
  // The frame and lens discounts are added to their prices before GST is removed, so a negative
  // value lowers the price, whereas the job's discount is a percentage taken off the sum.
  const double sum = part(dp.number("frameprice") + dp.number("frdiscount"), "frtaxpc") +
                     part(dp.number("fitprice"), "frfittaxpc") +
                     part(dp.number("rlensprice") + rightShare, "rlenstaxpc") +
                     part(dp.number("llensprice") + leftShare, "llenstaxpc") +
                     part(dp.number("hardprice"), "lex1taxpc") + part(dp.number("coatprice"), "lex2taxpc") +
                     part(dp.number("tintprice"), "lex3taxpc") + part(dp.number("otheramt"), "othertaxpc");
  return sum * (1 - dp.number("discount") / 100);
}

bool vDpChargeZero(Context& ctx) {
  setToZero(ctx, {"frameprice", "fitprice", "rlensprice", "llensprice", "tintprice", "hardprice", "coatprice",
                  "otheramt", "rlensdisnt", "llensdisnt"});
  return true;
}

bool vDpCostZero(Context& ctx) {
  setToZero(ctx, {"rlenscost", "rlensexcos", "llenscost", "llensexcos", "hardcost", "hardexcost", "tintcost",
                  "tintexcost", "coatcost", "coatexcost", "othercost", "otherexcos"});
  return true;
}

}  // namespace practice
