/*
 * Checks how a table's field becomes text and how a row becomes JSON members. valueText is tried
 * on real tables for the field types and on raw record bytes for numbers; CreateContent then puts
 * such texts under the keys of a KeyTable. The last test guards the bill key tables, where a
 * repeated key would make one field overwrite another.
 */
#include "export/content.h"

#include <gmock/gmock.h>

#include <set>

#include "export/bill_keys.h"
#include "export/value_text.h"
#include "testkit/practice.h"

namespace exporter {
namespace {

// The result nullopt means that the type has no text at all, while an empty date or a null number
// gives an empty text. Type C loses its leading blanks but keeps a trailing tab, and a memo keeps
// its line breaks.
TEST(ValueText, OfEveryFieldType) {
  const std::tuple<xb::Field, xb::Value, std::optional<std::string>> cases[] = {
      {{"f", 'C', 10}, "  a  b\t", "a  b\t"},
      {{"f", 'V', 10}, " ab ", "ab"},
      {{"f", 'M'}, "  two\r\nlines\r\n  ", "two\r\nlines\r\n"},
      {{"f", 'M'}, "", ""},
      {{"f", 'D'}, testkit::date("1998-03-07"), "1998-03-07"},
      {{"f", 'D'}, xb::Date(), ""},
      {{"f", 'T'}, testkit::dateTime("2026-03-07 14:05:09"), "2026-03-07 14:05:09"},
      {{"f", 'T'}, xb::DateTime(), ""},
      {{"f", 'L'}, true, "True"},
      {{"f", 'L'}, false, "False"},
      {{"f", 'N', 10, 2}, 12.5, "12.50"},
      {{"f", 'N', 10, 2}, -3, "-3.00"},
      {{"f", 'N', 3}, 7, "7"},
      {{"f", 'N', 10, 2, true}, xb::Value::null(), ""},
      {{"f", 'I'}, 1, std::nullopt},
      {{"f", 'Y'}, 1, std::nullopt},
      {{"f", 'F', 10, 2}, 1, std::nullopt},
      {{"f", 'B'}, 1, std::nullopt},
      {{"f", 'G'}, xb::Value::binary("x"), std::nullopt},
      {{"f", 'W'}, xb::Value::binary("x"), std::nullopt},
      {{"f", 'Q', 4}, xb::Value::binary("x"), std::nullopt},
  };
  const testkit::TempDir folder;
  xb::Session session(folder.path());
  for (const auto& [field, value, text] : cases) {
    // The number of open aliases makes a new table name for each case.
    xb::WorkArea& table = session.createFree("t" + std::to_string(session.aliases().size()), {{field}});
    table.append({{"f", value}});
    EXPECT_EQ(valueText(table.row(), table.column("f")), text) << field.type << " " << value;
  }
}

// Going through a double would spoil some cases: 1.005 is stored there slightly too low and would
// round to 1.00, and 12345678901234567.89 has too many digits. Halves round away from zero, so
// -99.995 gives -100.00, and a result of zero loses its sign. Asterisks, the mark of an overflowed
// field, pass unchanged.
TEST(ValueText, OfANumberComesFromItsStoredDigits) {
  const std::tuple<std::string, int, std::string> cases[] = {
      {"          ", 2, "0.00"},
      {"      0.00", 2, "0.00"},
      {"    110.50", 2, "110.50"},
      {"         0", 0, "0"},
      {"        40", 0, "40"},
      {"       12.", 0, "12"},
      {"     00.50", 2, "0.50"},
      {"      12.5", 2, "12.50"},
      {"    12.505", 2, "12.51"},
      {"       .50", 2, "0.50"},
      {"      -.05", 2, "-0.05"},
      {"     -0.00", 2, "0.00"},
      {"0000012.50", 2, "12.50"},
      {"12345678.9", 2, "12345678.90"},
      {"     1.005", 2, "1.01"},
      {"   -99.995", 2, "-100.00"},
      {"    -0.004", 2, "0.00"},
      {"       2.5", 0, "3"},
      {"12345678901234567.89", 2, "12345678901234567.89"},
      {"   1.2E+10", 2, "12000000000.00"},
      {"**********", 2, "**********"},
  };
  for (const auto& [stored, decimals, text] : cases) {
    const xb::Layout layout({{"F", 'N', static_cast<int>(stored.size()), decimals}});
    // The first byte of a record is its deletion mark, blank here, so the field's digits begin at
    // offset 1.
    const std::string record = " " + stored;
    EXPECT_EQ(valueText({layout, record.data(), 1, nullptr}, layout.columns()[0]), text) << stored;
  }
}

TEST(Content, UnlistedFieldsTakeThePrefixAndAKeyThatRepeatsKeepsItsPlace) {
  const testkit::TempDir folder;
  xb::Session session(folder.path());
  session.createFree("line", {{{"first", 'C', 1}, {"extra", 'C', 1}, {"count", 'I'}, {"last", 'C', 1}}})
      .append({{"first", "1"}, {"extra", "2"}, {"last", "3"}});
  const KeyTable keys = {{"first", "shared"}, {"last", "shared"}};
  platform::Json object;
  CreateContent(session, {.alias = "line", .keys = keys, .prefix = "vi_"}, object);
  // The field first writes "1" under shared, and last replaces it with "3" in the same place,
  // ahead of vi_extra. The field count is of type I, which has no text, so it gives no member.
  EXPECT_EQ(object.compact(), R"({"shared":"3","vi_extra":"2"})");
}

TEST(KeyTables, AreCompleteAndGiveEachFieldAKeyOfItsOwn) {
  for (const auto& [keys, count] : {std::pair{&kBillKeys, 110U}, {&kBillItemKeys, 37U}}) {
    std::set<std::string_view> distinct;
    for (const auto& [field, key] : *keys) distinct.insert(key);
    EXPECT_EQ(keys->size(), count);
    // As many distinct keys as entries means that no two fields share one.
    EXPECT_EQ(distinct.size(), count);
  }
}

}  // namespace
}  // namespace exporter
