#include "link/supplier_dates.h"

#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "testkit/practice_fixture.h"

namespace links {
namespace {

using testing::ElementsAre;

class SupplierDates : public testkit::PracticeFixture {
 protected:
  SupplierDates() : PracticeFixture({.tables = {kSftpTable, "vTesComputer"}}) { applyRunSettings(ctx); }
};

TEST_F(SupplierDates, AreReadYearFirstOrDayFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-05 14:00:00", "2024-03-05"},
      {"2024-03-05", "2024-03-05"},
      {"05/03/2024", "2024-03-05"},
      {"05/03/24", "2024-03-05"},
      {"", ""},
      {"2024-3-5", ""},
      {"not a date", ""},
  };
  for (const auto& [text, date] : cases) {
    EXPECT_EQ(ConvertStrToDate(ctx, text), *date ? testkit::date(date) : xb::Date{}) << text;
  }
}

TEST_F(SupplierDates, TheRemindersOfEveryComputerAreCleared) {
  practice.add("vTesComputer", {{"computer", "FRONT"}, {"reminder", "2026-12-01"}});
  practice.add("vTesComputer", {{"computer", "BACK"}, {"reminder", "2026-12-02"}});
  OpenSFTPTable(ctx);
  clearreminderdate(ctx);
  EXPECT_EQ(session.selectedAlias(), kSftpTable);
  session.closeAll();
  EXPECT_THAT(practice.column("vTesComputer", "reminder"), ElementsAre(xb::Date{}, xb::Date{}));
}

}  // namespace
}  // namespace links
