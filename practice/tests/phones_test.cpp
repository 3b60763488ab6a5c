/*
 * Checks how typed phone text is reduced to a plain number by xmobileno and stored by
 * vPatPhoneSave. The first test runs a table of inputs and compares both the return value and the
 * third argument with the expected number. The second makes a series of saves and reads vPPhone
 * back, so the expected rows show what later saves changed and what they left.
 */
#include "practice/phones.h"

#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::ElementsAre;
using testkit::Holds;

TEST(PhoneNumbers, AreDigitsWithTheirCountrysPrefix) {
  struct Case {
    const char* country;
    const char* phone;
    const char* number;
  };
  // The country is trimmed and its case ignored. For NZ a leading 0 gives way to 64, so (09) 555
  // 1234 becomes 6495551234, while a number that starts with 64 or +61 keeps its prefix.
  const Case cases[] = {
      {"AUS", " (03) 9555 1234 ", "0395551234"},
      {"AUS", "+61 3 9555-1234", "+61395551234"},
      {"", "04 12+34", "0412+34"},
      {"NZ", "(09) 555 1234", "6495551234"},
      {" nz ", "021 555 123", "6421555123"},
      {"NZ", "+61 412 345 678", "+61412345678"},
      {"NZ", "+64 21 555 123", "+6421555123"},  // kept, not given a second 64
      {"NZ", "6421555123", "6421555123"},
      {"NZ", "21 555 123", "6421555123"},
      {"NZ", "+21 555 123", "+6421555123"},
      {"NZ", "ext. -", ""},  // no digit, no number
      {"NZ", "+", ""},
  };
  for (const Case& c : cases) {
    std::string mobile = "before";
    EXPECT_EQ(xmobileno(c.country, c.phone, &mobile), c.number) << c.country << " " << c.phone;
    EXPECT_EQ(mobile, c.number) << c.phone;
  }
  // Blanks alone are treated differently from text without a digit: both return an empty number,
  // but "ext. -" in the table above also overwrites the third argument.
  std::string mobile = "before";
  EXPECT_EQ(xmobileno("NZ", "  ", &mobile), "");
  EXPECT_EQ(mobile, "before") << "an empty phone leaves the third argument alone";
}

class PatientPhones : public testkit::PracticeFixture {
 protected:
  PatientPhones() : PracticeFixture({.tables = {"vPPhone"}}) {}
  std::vector<testkit::Record> phones() const { return practice.rows("vPPhone"); }
};

TEST_F(PatientPhones, OneRowAPatientAndKind) {
  const std::string patient = testkit::reference(1234);
  // The blank Work save adds no row, while the later blank Mobile save empties the phone in the
  // row already there. Names change just in the row being saved: Home keeps Ann when Mobile
  // becomes Anne.
  EXPECT_TRUE(vPatPhoneSave(ctx, "NTH", patient, "Home", "(03) 9555 1234", "Smith", "Ann"));
  EXPECT_TRUE(vPatPhoneSave(ctx, "NTH", patient, "Work", "", "Smith", "Ann"));
  EXPECT_TRUE(vPatPhoneSave(ctx, "NTH", patient, "Mobile", "+61 412 345 678", "Smith", "Ann"));
  EXPECT_TRUE(vPatPhoneSave(ctx, "NTH", testkit::reference(99), "Home", "9555 0000", "Jones", "Bo"));
  EXPECT_TRUE(vPatPhoneSave(ctx, "NTH", patient, "Home", "03 9555 9999", "Smith-Lee", "Ann"));
  EXPECT_TRUE(vPatPhoneSave(ctx, "NTH", patient, "Mobile", "", "Smith-Lee", "Anne"));
  session.closeAll();
  EXPECT_THAT(
      phones(),
      ElementsAre(
          Holds({{"refnum", 1234},
                 {"type", "Home"},
                 {"phone", "0395559999"},
                 {"surname", "Smith-Lee"},
                 {"given_name", "Ann"}}),
          Holds(
              {{"refnum", 1234}, {"type", "Mobile"}, {"phone", ""}, {"surname", "Smith-Lee"}, {"given_name", "Anne"}}),
          Holds({{"refnum", 99}, {"type", "Home"}, {"phone", "95550000"}})));
  EXPECT_TRUE(otherCanLock("vPPhone", 1)) << "no row is left locked";
}

}  // namespace
}  // namespace practice
