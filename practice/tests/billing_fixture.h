// A practice with the billing tables, and short ways to add bills, payments and allocations to it.
#pragma once

#include "testkit/practice_fixture.h"

namespace practice::test {

inline std::vector<std::string> billingTables() {
  return {"vAccount", "vAccItem", "vPayment", "vPayItem", "VPatient", "VPatFlag",
          "vCode",    "vItem",    "vClCode",  "vFrame",   "vProduct", "vBBPay"};
}

// Adds no billing rows by itself: a test adds its own bills, payments and allocations, and a
// VPatient row too if it needs one, because the helpers name kPatient without creating it.
class Billing : public testkit::PracticeFixture {
 protected:
  // locations is read again in the body, so it is copied into the base and not moved. After a move
  // its size could be 0, and flocation_ would stay off in a practice of two locations.
  explicit Billing(std::vector<std::string> locations = {""})
      : PracticeFixture({.tables = billingTables(), .locations = locations}) {
    ctx.session.settings().hideDeleted = true;
    ctx.flocation_ = locations.size() > 1;
  }

  static constexpr int kPatient = 12;

  // A bill of the patient, of stream "A", with the totals given (as calcvax2 would have left them).
  void bill(const char* number, const char* date, xb::FieldValues more = {}) {
    // The extra fields go after the defaults, here and in the helpers below, so that a test can
    // replace a default such as acctype.
    xb::FieldValues values = {{"accnum", number}, {"acctype", "A"}, {"refnum", kPatient}, {"accdate", date}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vAccount", values);
  }

  void payment(const char* number, double amount, xb::FieldValues more = {}) {
    xb::FieldValues values = {{"payref", number}, {"acctype", "A"}, {"refnum", kPatient}, {"payamt", amount}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vPayment", values);
  }

  // Links a payment to a bill: paynum matches the payref given to payment(), and accnum the number
  // given to bill().
  void allocation(const char* payment, const char* bill, double amount, xb::FieldValues more = {}) {
    xb::FieldValues values = {{"paynum", payment}, {"accnum", bill}, {"payamt", amount}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vPayItem", values);
  }

  void patient(int number = kPatient, xb::FieldValues more = {}) {
    xb::FieldValues values = {{"refnum", number}, {"surname", "Nguyen"}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("VPatient", values);
  }

  testkit::Record storedBill(const char* number) const { return practice.row("vAccount", {{"accnum", number}}); }
  testkit::Record storedPayment(const char* number) const { return practice.row("vPayment", {{"payref", number}}); }
  testkit::Record storedAllocation(const char* payment, const char* bill) const {
    return practice.row("vPayItem", {{"paynum", payment}, {"accnum", bill}});
  }
  // No helper here adds a VPatFlag row, so a test has to bring one about before reading it.
  testkit::Record flags(int number = kPatient) const { return practice.row("VPatFlag", {{"refnum", number}}); }
};

}  // namespace practice::test
