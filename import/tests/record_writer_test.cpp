/*
 * Checks how writeRecordRow turns the texts of a record into the field values of one row. The list
 * of cases drives everything: the case at index 2 becomes field f2, is known to the writer as w_f2
 * and is read from key k2, so table and write must be given the same list. table must come first,
 * as it opens the work area that write refers to by its alias. The last test covers the reading of
 * references and numbers by itself.
 */
#include "import/record_writer.h"

#include "platform/crypto.h"
#include "platform/text.h"
#include "runtime/outside_text.h"
#include "testkit/practice_fixture.h"

namespace importer {
namespace {

using platform::Json;

// The field comes without a name, since table gives it one from its index. Tests that check their
// fields one by one leave expected empty.
struct Case {
  xb::Field field;
  std::optional<std::string> text;  // nothing: the record lacks the key
  xb::Value expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// A failure then shows the field type and the text sent.
void PrintTo(const Case& c, std::ostream* out) { *out << c.field.type << " " << c.text.value_or("(no key)"); }

class RecordWriter : public testkit::PracticeFixture {
 protected:
  // A work table of one field per case, with one row whose fields hold something.
  xb::WorkArea& table(const std::vector<Case>& cases) {
    xb::Structure structure;
    for (size_t at = 0; at < cases.size(); ++at) {
      xb::Field field = cases[at].field;
      field.name = "f" + std::to_string(at);
      structure.fields.push_back(field);
    }
    xb::WorkArea& work = session.createFree("work", structure, "wk");
    // Old contents make a cleared field provable: a 'C' case without a key must go from "old" to
    // blank, which an untouched new row would show anyway.
    xb::FieldValues filled;
    for (const xb::Field& field : structure.fields) {
      if (field.type == 'C' || field.type == 'M') filled.push_back({field.name, "old"});
      if (field.type == 'N' || field.type == 'I') filled.push_back({field.name, 99});
      if (field.type == 'L') filled.push_back({field.name, true});
      if (field.type == 'D') filled.push_back({field.name, testkit::date("2020-01-01")});
    }
    work.append(filled);
    // The row is released so that the write under test has to obtain it by itself.
    work.unlock();
    return work;
  }

  // Keys "k0", "k1" ... for the fields "w_f0", "w_f1" ..., read under the path.
  bool write(const std::vector<Case>& cases, SpecialFields special = {}, const std::string& path = {}) {
    Json record = Json::object();
    for (size_t at = 0; at < cases.size(); ++at) {
      // A case without text sets no key at all, which is not the same input as an empty text.
      if (cases[at].text) record.set(path + "k" + std::to_string(at), Json(*cases[at].text));
    }
    // The path is part of the keys in the record but not of what keyOf returns, so the writer has
    // to put it in front: "bill_details[1]." and "k0".
    return writeRecordRow(
        ctx, record, {.alias = "wk", .prefix = "w_", .keyOf = keyOf, .special = std::move(special), .arrayPath = path});
  }

  // Cuts off the three characters "w_f", so "w_f12" becomes "k12". A name shorter than three
  // characters would make substr throw.
  const KeyOf keyOf = [](std::string_view name) { return "k" + std::string(name.substr(3)); };
};

TEST_F(RecordWriter, WritesEachTypeByItsRule) {
  // Ten bytes here but eight once each accented letter is a single byte. The case of width 8
  // therefore passes only if the text is converted before it is cut.
  const std::string accented = "Zo\xC3\xAB caf\xC3\xA9";  // in UTF-8
  // Text that does not fit its type empties the field instead of failing the write: 2024-02-30
  // gives an empty date and "abc" gives 0. Only the exact spelling "True" is true. A "BASE64:"
  // prefix is decoded in a memo field alone, and stays as plain text if what follows is not valid.
  const std::vector<Case> cases = {
      {{"", 'C', 10}, "Smith", "Smith"},
      {{"", 'C', 5}, "Cut to its width", "Cut t"},
      {{"", 'C', 8}, accented, "Zo\xEB caf\xE9"},
      {{"", 'C', 12}, "BASE64:SGk=", "BASE64:SGk="},
      {{"", 'C', 6}, std::nullopt, ""},
      {{"", 'D'}, "2024-03-05", testkit::date("2024-03-05")},
      {{"", 'D'}, "2024/03/05", testkit::date("2024-03-05")},
      {{"", 'D'}, "2024-02-30", xb::Date{}},
      {{"", 'D'}, "05-03-2024", xb::Date{}},
      {{"", 'D'}, "", xb::Date{}},
      {{"", 'T'}, "2024-03-05 14:07:09", testkit::dateTime("2024-03-05 14:07:09")},
      {{"", 'T'}, "2024-03-05", testkit::dateTime("2024-03-05 00:00:00")},
      {{"", 'T'}, "2024-03-05 25:00:00", xb::DateTime{}},
      {{"", 'T'}, std::nullopt, xb::DateTime{}},
      {{"", 'L'}, "True", true},
      {{"", 'L'}, "true", false},
      {{"", 'L'}, "TRUE", false},
      {{"", 'L'}, "False", false},
      {{"", 'L'}, "", false},
      {{"", 'L'}, std::nullopt, false},
      {{"", 'N', 10, 2}, "12.50", 12.5},
      {{"", 'N', 10, 2}, " -3.25 kg", -3.25},
      {{"", 'N', 10, 2}, "abc", 0},
      {{"", 'N', 10, 2}, std::nullopt, 0},
      {{"", 'I'}, "42.9", 42},
      {{"", 'M'}, "BASE64:" + platform::base64Encode(accented), "Zo\xEB caf\xE9"},
      {{"", 'M'}, "Plain note", "Plain note"},
      {{"", 'M'}, "BASE64:", ""},
      {{"", 'M'}, "BASE64:not*base64", "BASE64:not*base64"},
      {{"", 'M'}, std::nullopt, ""},
  };
  xb::WorkArea& work = table(cases);
  ASSERT_TRUE(write(cases));
  for (size_t at = 0; at < cases.size(); ++at) {
    const xb::Value value = work.get("f" + std::to_string(at));
    // Character fields come back padded with blanks to their width, so these are trimmed before
    // comparing; other types must match exactly.
    if (cases[at].field.type == 'C') {
      EXPECT_EQ(xb::Value(std::string(platform::trimRight(value.text()))), cases[at].expected)
          << testing::PrintToString(cases[at]);
    } else {
      EXPECT_EQ(value, cases[at].expected) << testing::PrintToString(cases[at]);
    }
  }
}

TEST_F(RecordWriter, SpecialFieldsTakeTheirValueOrKeepTheirContent) {
  const std::vector<Case> cases = {{{"", 'C', 3}, "XYZ", {}}, {{"", 'C', 7}, "9", {}}, {{"", 'N', 3}, "5", {}}};
  xb::WorkArea& work = table(cases);
  // A number field is never special: only character fields are.
  ASSERT_TRUE(write(cases, {{"w_f0", "STH"}, {"w_f1", std::nullopt}, {"w_f2", "7"}}));
  EXPECT_EQ(work.text("f0"), "STH");
  EXPECT_EQ(work.trimmed("f1"), "old");
  EXPECT_EQ(work.number("f2"), 5);
}

TEST_F(RecordWriter, AChildRowReadsItsKeysUnderItsPath) {
  const std::vector<Case> cases = {{{"", 'C', 6}, "second", {}}, {{"", 'N', 5}, "3", {}}};
  xb::WorkArea& work = table(cases);
  // The record has these keys only under the path. A writer that ignored it would find none and
  // leave "" and 0.
  ASSERT_TRUE(write(cases, {}, "bill_details[1]."));
  EXPECT_EQ(work.trimmed("f0"), "second");
  EXPECT_EQ(work.number("f1"), 3);
}

TEST_F(RecordWriter, WritesNothingWhenTheRowIsHeld) {
  practice.add("vConsult", {{"conrefnum", "     42"}, {"refnum", "     12"}});
  holdFirstRow("vConsult");
  xb::WorkArea& consults = session.use("vConsult", {.alias = "vc", .mode = xb::OpenMode::Shared});
  // The row written is the one the work area stands on, so it must be moved to the first row, the
  // one being held.
  consults.goTop();
  Json record = Json::object();
  record.set("patient_no", "99");
  // A false result has to mean that no field was touched, which the unchanged refnum confirms.
  EXPECT_FALSE(writeRecordRow(ctx, record, {.alias = "vc", .prefix = "vc_", .keyOf = keyOf}));
  EXPECT_EQ(practice.row("vConsult")["refnum"], testkit::reference(12));
}

// A reference is seven characters wide: " 12 " is trimmed and padded on the left, a missing key
// gives seven blanks, and a longer text keeps its first seven characters. A number with no digits,
// like "-", reads as 0.
TEST(RecordValues, ReferencesAreRightAlignedAndNumbersReadAsFarAsTheyGo) {
  Json record = Json::object();
  record.set("patient_no", " 12 ");
  record.set("long", "123456789");
  EXPECT_EQ(recordReference(record, "patient_no"), "     12");
  EXPECT_EQ(recordReference(record, "missing"), "       ");
  EXPECT_EQ(recordReference(record, "long"), "1234567");
  EXPECT_EQ(runtime::readNumber("7x"), 7);
  EXPECT_EQ(runtime::readNumber("+.5"), 0.5);
  EXPECT_EQ(runtime::readNumber("-"), 0);
}

}  // namespace
}  // namespace importer
