#include "platform/csv.h"

#include <gmock/gmock.h>

namespace platform {
namespace {

using testing::ElementsAre;

TEST(Csv, QuotedFieldsKeepTheirCommasQuotesAndLineBreaks) {
  const struct {
    std::string text;
    std::vector<CsvRow> rows;
  } cases[] = {
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
      {"\"two\nlines\",z\n", {{"two\nlines", "z"}}},
      {"a,,c\n\n\nd\n", {{"a", "", "c"}, {"d"}}},
      {"\xEF\xBB\xBF"
       "connect_pk,availability\n",
       {{"connect_pk", "availability"}}},
      {"", {}},
  };
  for (const auto& one : cases) EXPECT_EQ(readCsv(one.text), one.rows) << one.text;
}

TEST(Csv, RowsMayDifferInLength) {
  EXPECT_THAT(readCsv("a\n1,2,3,4,5,6\n"), ElementsAre(CsvRow{"a"}, CsvRow{"1", "2", "3", "4", "5", "6"}));
}

}  // namespace
}  // namespace platform
