/*
 * Checks the price without GST that vdpexprice works out for the job in dp, and the two routines
 * that set a job's prices or costs to 0. They take no job number, so each test opens vSpec as dp
 * first. Fields that a call of priceOf does not name keep their values from the calls before,
 * except the GST rates, which go back to 10; the order of calls within a test therefore matters.
 */
#include "practice/job_prices.h"

#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testkit::Holds;

class JobPrices : public testkit::PracticeFixture {
 protected:
  JobPrices() : PracticeFixture({.tables = {"vSpec"}}) {}

  // A job with 10 % GST on every part.
  double priceOf(const xb::FieldValues& values) {
    xb::FieldValues job = {{"frtaxpc", 10},   {"frfittaxpc", 10}, {"rlenstaxpc", 10}, {"llenstaxpc", 10},
                           {"lex1taxpc", 10}, {"lex2taxpc", 10},  {"lex3taxpc", 10},  {"othertaxpc", 10}};
    // The caller's values come last so that they win over the rates above, as with a frfittaxpc of
    // 0.
    job.insert(job.end(), values.begin(), values.end());
    practice.update("vSpec", {}, job);
    // The row was changed through practice and not through dp, so dp has to read it again before
    // the price is worked out.
    session.area("dp").refresh();
    return vdpexprice(ctx);
  }
};

TEST_F(JobPrices, PriceWithoutGst) {
  practice.add("vSpec", {{"jobnum", 1}});
  session.use("vSpec", {.alias = "dp"});
  // Each part alone, worth 110 with its GST.
  for (const char* field :
       {"frameprice", "fitprice", "rlensprice", "llensprice", "hardprice", "coatprice", "tintprice", "otheramt"}) {
    EXPECT_NEAR(priceOf({{field, 110}}), 100, 1e-9) << field;
    // Without this the part would still be there and add 100 to the price of the next one.
    practice.update("vSpec", {}, {{field, 0}});
  }
  // discount comes off the price without GST, 110 / 1.1 - 10 = 90. frdiscount below is added with
  // its sign before GST is taken out: (132 - 22) / 1.1 = 100.
  EXPECT_NEAR(priceOf({{"frameprice", 110}, {"discount", 10}}), 90, 1e-9);
  EXPECT_NEAR(priceOf({{"frameprice", 132}, {"frdiscount", -22}, {"discount", 0}}), 100, 1e-9);
  EXPECT_NEAR(priceOf({{"frameprice", 0}, {"frdiscount", 0}, {"fitprice", 50}, {"frfittaxpc", 0}}), 50, 1e-9);
  EXPECT_NEAR(priceOf({{"fitprice", 0}, {"otheramt", 30}, {"othertaxpc", 50}}), 20, 1e-9);
}

TEST_F(JobPrices, LensDiscountSharesAndAnImpossibleGst) {
  practice.add("vSpec", {{"jobnum", 1}});
  session.use("vSpec", {.alias = "dp"});
  struct Case {
    const char* rightType;
    const char* leftType;
    double price;  // without GST: 110 right at 10 %, 120 left at 20 %, a discount of -22
  };
  // The discount of -22 goes to the one side that has a lens type, or half to each when both or
  // neither have one. Each share loses the GST of its own side: 22 / 1.1 = 20 on the right alone,
  // 11 / 1.1 and 11 / 1.2 when split.
  const Case cases[] = {
      {"SV", "SV", 100 - 10 + 100 - 11 / 1.2},
      {"SV", "", 100 - 20 + 100},
      {"", "SV", 100 + 100 - 22 / 1.2},
      {"", "", 100 - 10 + 100 - 11 / 1.2},
  };
  for (const Case& c : cases) {
    // The -99 in llensdisnt must not show in any price; rlensdisnt alone is shared out.
    const double price = priceOf({{"rlensprice", 110},
                                  {"llensprice", 120},
                                  {"llenstaxpc", 20},
                                  {"rlensdisnt", -22},
                                  {"llensdisnt", -99},
                                  {"rlentype", c.rightType},
                                  {"llentype", c.leftType}});
    EXPECT_NEAR(price, c.price, 1e-9) << c.rightType << "/" << c.leftType;
  }
  // A rate of -100 % would mean dividing by 0, so the right lens counts as 0 and a message is
  // shown. The left one still costs 120 from the last case, now at 10 % again.
  EXPECT_NEAR(priceOf({{"rlensdisnt", 0}, {"rlenstaxpc", -100}}), 120 / 1.1, 1e-9);
  EXPECT_THAT(program.shown, testing::ElementsAre("vDPExPrice() : a price under a GST of -100 % counts as 0"));
}

TEST_F(JobPrices, ClearingPricesOrCosts) {
  xb::FieldValues job;
  for (const char* field :
       {"frameprice", "fitprice",   "rlensprice", "llensprice", "tintprice", "hardprice",  "coatprice",  "otheramt",
        "rlensdisnt", "llensdisnt", "rlenscost",  "rlensexcos", "llenscost", "llensexcos", "hardcost",   "hardexcost",
        "tintcost",   "tintexcost", "coatcost",   "coatexcost", "othercost", "otherexcos", "frdiscount", "discount"}) {
    // Starting each field at 5 tells a cleared field from one left alone.
    job.push_back({field, 5});
  }
  practice.add("vSpec", job);
  session.use("vSpec", {.alias = "dp"});
  EXPECT_TRUE(vDpChargeZero(ctx));
  // Clearing the prices takes the lens discounts along, but leaves the costs, frdiscount and
  // discount.
  EXPECT_THAT(practice.row("vSpec"), Holds({{"frameprice", 0},
                                            {"otheramt", 0},
                                            {"rlensdisnt", 0},
                                            {"llensdisnt", 0},
                                            {"rlenscost", 5},
                                            {"frdiscount", 5},
                                            {"discount", 5}}));
  EXPECT_TRUE(vDpCostZero(ctx));
  xb::FieldValues costs;
  for (const char* field : {"rlenscost", "rlensexcos", "llenscost", "llensexcos", "hardcost", "hardexcost", "tintcost",
                            "tintexcost", "coatcost", "coatexcost", "othercost", "otherexcos"}) {
    costs.push_back({field, 0});
  }
  // frdiscount has now come through both routines unchanged.
  costs.push_back({"frdiscount", 5});
  EXPECT_THAT(practice.row("vSpec"), Holds(costs));
}

}  // namespace
}  // namespace practice
