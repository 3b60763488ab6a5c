// What other processes, killed writers and damaged files must never make a reader return as data.
#include <sys/wait.h>

#include "platform/files.h"
#include "xbase/bytes.h"
#include "xbase/file.h"
#include "xbase/tests/support.h"

namespace xb::test {
namespace {

using Reliability = EngineTest;

std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const platform::FileInfo& info : platform::listFiles(folder)) {
    const std::string name = info.path.filename().string();
    if (name.find(".swap-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Runs the work in a child, which arms IoFaults::armKill itself; whether the child was killed.
bool killed(const std::function<void()>& work) {
  const pid_t child = inChild(work);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == IoFaults::kKilled) << WEXITSTATUS(status);
  return WEXITSTATUS(status) == IoFaults::kKilled;
}

TEST_F(Reliability, LeftoversOfTwoCutOffOperationsPutTheOldTableBack) {
  std::vector<FieldValues> rows;
  for (int n = 1; n <= 3000; ++n) rows.push_back({{"n", n}, {"m", std::string(50, 'a' + n % 26)}});
  table("t", {{"n", 'N', 6}, {"m", 'M'}}, rows, {{"n", "n"}});
  const std::vector<std::vector<Value>> before = contents(session.current());
  session.closeAll();
  // A reindex that made an empty table file it never used, and a pack cut off at the moment of its change
  // before it had written its own.
  fs::rename(file("t.dbf"), file("t.dbf.swap-old"));
  platform::writeFile(file("t.dbf.swap-new"), "");
  platform::writeFile(file("t.cdx.swap-new"), "");

  WorkArea& area = session.use("t");
  EXPECT_EQ(contents(area), before);
  EXPECT_THAT(session.verifyIndex(area), IsEmpty());
  EXPECT_THAT(leftovers(folder.path()), IsEmpty());
}

TEST_F(Reliability, ASwapIsCompletedOnlyFromTheFilesItsMarkerNames) {
  table("t", {{"n", 'N', 6}}, {{{"n", 1}}, {{"n", 2}}}, {{"n", "n"}});
  session.closeAll();
  // Killed after the moment of the change (the old table file's rename): completed.
  const auto packKilledAfterTheChange = [&](const FieldValues& appended) {
    return killed([&] {
      WorkArea& area = session.use("t", kExclusive);
      area.goTo(1);
      area.markDeleted();
      if (!appended.empty()) area.append(appended);
      IoFaults::armKill(2, IoFaults::Rename);
      session.pack(area);
    });
  };
  ASSERT_TRUE(packKilledAfterTheChange({}));
  ASSERT_FALSE(platform::fileInfo(file("t.dbf")));
  EXPECT_EQ(session.use("t").reccount(), 1u);
  session.closeAll();
  EXPECT_THAT(leftovers(folder.path()), IsEmpty());

  // The same, with a new table file that is not the size its marker names: the old one comes back.
  ASSERT_TRUE(packKilledAfterTheChange({{"n", 3}}));
  platform::writeFile(file("t.dbf.swap-new"), "");
  WorkArea& area = session.use("t");
  EXPECT_EQ(area.reccount(), 2u);
  EXPECT_THAT(session.verifyIndex(area), IsEmpty());
  EXPECT_THAT(leftovers(folder.path()), IsEmpty());
}

TEST_F(Reliability, ReindexMakesNoTableFileItNeverUses) {
  table("t", {{"n", 'N', 6}}, {{{"n", 1}}}, {{"n", "n"}});
  session.closeAll();
  ASSERT_TRUE(killed([&] {
    WorkArea& area = session.use("t", kExclusive);
    IoFaults::armKill(1, IoFaults::Rename);
    session.reindex(area);
  }));
  EXPECT_THAT(leftovers(folder.path()), ElementsAre("t.cdx.swap-new"));
  EXPECT_EQ(session.use("t").reccount(), 1u);
}

TEST_F(Reliability, AHeaderLengthThatDisagreesWithTheFieldsIsNoTable) {
  table("t", {{"a", 'C', 4}, {"b", 'N', 3}}, {{{"a", "abcd"}, {"b", 1}}});
  session.closeAll();
  const std::string sound = platform::readFile(file("t.dbf"));
  const auto length = loadLe<uint16_t>(&sound[8]);
  ASSERT_EQ(length, 32 + 2 * 32 + 1 + 263);
  for (const int off : {-32, -1, 1, 32, 263}) {
    SCOPED_TRACE(off);
    std::string bytes = sound;
    storeLe(&bytes[8], static_cast<uint16_t>(length + off));
    platform::writeFile(file("t.dbf"), bytes);
    EXPECT_EQ(errorOf([&] { session.use("t"); }), err::NotATable);
    session.closeAll();
  }
}

}  // namespace
}  // namespace xb::test
