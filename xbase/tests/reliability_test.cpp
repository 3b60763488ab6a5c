// What other processes, killed writers and damaged files must never make a reader return as data.
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

#include "platform/files.h"
#include "platform/text.h"
#include "testkit/capture.h"
#include "xbase/bytes.h"
#include "xbase/file.h"
#include "xbase/index_file.h"
#include "xbase/tests/support.h"

namespace xb::test {
namespace {

// Tests built on this put another process, a kill or altered files in a table's way, then check
// what the engine reads back. The kill loops arm the child one operation later each turn and end
// when it finishes unharmed, so the steps of a change are tried one after another.
class Reliability : public EngineTest {
 protected:
  // The table "t", ten rows under two tags, alone in the folder and closed.
  void tenRowsAlone() {
    // The handles are closed first, so that none still stands on files about to be removed. The
    // second close leaves a forked child to open the table itself and not inherit an open one.
    session.closeAll();
    for (const platform::FileInfo& info : platform::listFiles(folder.path())) File::remove(info.path);
    std::vector<FieldValues> rows;
    for (int n = 1; n <= 10; ++n) rows.push_back({{"name", "row" + std::to_string(n)}, {"n", n}});
    table("t", {{"name", 'C', 8}, {"n", 'N', 4}}, rows, {{"name", "UPPER(name)"}, {"n", "n"}});
    session.closeAll();
  }
};

// Finds names such as t.cdx.swap-new. The change mark t.cdx.changing does not match, so a test
// that cares about it has to look for it separately.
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
  // A child ended by a signal fails here, as does a failed waitpid, which leaves status at -1. The
  // checks do not stop the function, so callers also ask HasFailure() before they start another
  // turn.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == IoFaults::kKilled) << WEXITSTATUS(status);
  return WEXITSTATUS(status) == IoFaults::kKilled;
}

// Another process rewrites in place, as fast as it can, until the reader is done (or the test has ended).
class Rewriter {
 public:
  // stop_ must be declared before child_: members are initialised in that order, and the child
  // already runs, and reads stop_, inside the initialiser of child_. PR_SET_PDEATHSIG has the
  // kernel kill the child when its parent dies, so a crashed test leaves no endless writer behind.
  Rewriter(const fs::path& folder, const std::function<void(WorkArea&, int)>& rewrite)
      : stop_(folder / "stop"), child_(inChild([&] {
          ::prctl(PR_SET_PDEATHSIG, SIGKILL);
          Session own(folder);
          WorkArea& area = own.use("t");
          for (int turn = 0; !fs::exists(stop_); ++turn) rewrite(area, turn);
        })) {}
  // The child looks for the stop file between rewrites, so it finishes the one in hand. Waiting
  // for it keeps the folder in place until it has ended, and a status other than 0 shows a writer
  // that failed unnoticed by the reader.
  ~Rewriter() {
    platform::writeFile(stop_, "");
    int status = -1;
    waitpid(child_, &status, 0);
    EXPECT_EQ(status, 0);
  }

 private:
  fs::path stop_;
  pid_t child_;
};

// Whether all the bytes after the deletion mark are the same.
bool uniform(std::string_view record) { return record.find_first_not_of(record[1], 1) == std::string_view::npos; }

TEST_F(Reliability, AnUnlockedReaderNeverSeesAMemoHalfRewritten) {
  // Each letter has its length; all fit the first memo's blocks, so every one is written over it.
  const auto memoOf = [](int turn) {
    // Turns 0, 1 and 2 give 12000 a's, 16000 b's and 20000 c's, then it starts again. The first
    // letter fixes the length, so the reader can tell from a text alone what all of it has to be.
    const int letter = turn % 3;
    return std::string(12000 + 4000 * letter, static_cast<char>('a' + letter));
  };
  table("t", {{"m", 'M'}}, {{{"m", memoOf(2)}}});
  const Rewriter writer(folder.path(), [&](WorkArea& area, int turn) {
    area.goTo(1);
    area.replace("m", memoOf(turn + 1));
  });
  WorkArea& area = session.current();
  const Column& memo = area.columns()[0];
  int changes = 0, torn = 0;
  std::string last;
  // At least 5000 reads, then more until 100 changes are seen. The limit of 200000 makes a stalled
  // writer fail the check below and not hang the test; without changes the reader would prove
  // nothing.
  for (int read = 0; read < 5000 || (changes < 100 && read < 200000); ++read) {
    area.goTo(1);
    const std::string text = area.row().value(memo).text();
    // A text that begins with b must be exactly 16000 b's: a single c in it, or only 12000 bytes,
    // counts as torn, and so does an empty text.
    torn += text.empty() || text != memoOf(text[0] - 'a');
    changes += text != last;
    last = text;
  }
  EXPECT_GE(changes, 100);
  EXPECT_EQ(torn, 0);
}

TEST_F(Reliability, AnUnlockedReaderNeverSeesARowHalfRewritten) {
  // Rows of 1001 bytes: several cross a 4 KB boundary of the file.
  const std::vector<Field> fields{{"a", 'C', 250}, {"b", 'C', 250}, {"c", 'C', 250}, {"d", 'C', 250}};
  const auto rowOf = [](int turn) {
    const std::string text(250, static_cast<char>('a' + turn % 26));
    return FieldValues{{"a", text}, {"b", text}, {"c", text}, {"d", text}};
  };
  table("t", fields, std::vector<FieldValues>(80, rowOf(0)));
  const Rewriter writer(folder.path(), [&](WorkArea& area, int turn) {
    // Goes round rows 20 to 79; the others keep their first letter. Turn 0 writes b into row 20,
    // and turn 17 writes s into row 37.
    area.goTo(20 + turn % 60);
    area.replace(rowOf(turn + 1));
  });
  WorkArea& area = session.current();
  int changes = 0, torn = 0;
  for (int round = 0; round < 300 || (changes < 100 && round < 20000); ++round) {
    // One row at a time, and a scan that reads ahead.
    for (uint32_t recno = 37; recno <= 45; ++recno) {
      // The header takes 32 + 4 * 32 + 1 + 263 = 424 bytes, so row 37 starts at byte 36460 and
      // runs across 36864, a multiple of 4096. Rows 41 and 45 run across the next two.
      area.goTo(recno);
      torn += !uniform(area.row().record());
      // Counts reads of a row the writer has been at, not distinct changes. Turn 25 writes a into
      // row 45 again, and such a read is not counted.
      changes += area.row().record()[1] != 'a';
    }
    for (area.goTop(); !area.eof(); area.skip()) torn += !uniform(area.row().record());
  }
  EXPECT_GE(changes, 100);
  EXPECT_EQ(torn, 0);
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
  // t.dbf is gone by now and both new files are empty, so the 3000 records stand in t.dbf.swap-old
  // alone. An open that took the new files would lose them.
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
      // Counting starts here, after the open and the changes. The first rename moves the old table
      // file away and the child ends in place of the second, which is why t.dbf does not exist
      // afterwards.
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
  // The first round left one row. This one marked it deleted and appended another, so a completed
  // pack would give 1 and the old table gives 2.
  platform::writeFile(file("t.dbf.swap-new"), "");
  WorkArea& area = session.use("t");
  EXPECT_EQ(area.reccount(), 2u);
  EXPECT_THAT(session.verifyIndex(area), IsEmpty());
  EXPECT_THAT(leftovers(folder.path()), IsEmpty());
}

TEST_F(Reliability, ARebuildKilledAtAnyStepLeavesTheContainerInStepWithTheTable) {
  const Structure before{{{"id", 'N', 4}, {"name", 'C', 10}}};
  // appointment_date has 16 characters, more than the ten a field name can have in a table file's
  // header, so the full name has to come from the container. A container out of step with the
  // table would show as different names.
  const Structure after{{{"id", 'N', 4}, {"name", 'C', 20}, {"appointment_date", 'D'}}};
  const auto namesOf = [](const Structure& structure) {
    std::vector<std::string> names;
    for (const Field& field : structure.fields) names.push_back(lower(field.name));
    return names;
  };
  // No count of the rebuild's operations is kept here: nth grows until the rebuild needs fewer
  // than that, and the turn whose child ends unharmed is the last.
  for (uint64_t nth = 1;; ++nth) {
    SCOPED_TRACE("killed in place of I/O operation " + std::to_string(nth));
    session.closeAll();
    session.closeContainer();
    for (const platform::FileInfo& info : platform::listFiles(folder.path())) File::remove(info.path);
    session.createContainer("clinic");
    WorkArea& created = session.create("visits", before);
    created.append({{"id", 1}, {"name", "first"}});
    session.closeAll();
    session.closeContainer();

    const bool wasKilled = killed([&] {
      session.openContainer("clinic");
      WorkArea& area = session.use("visits", kExclusive);
      IoFaults::armKill(nth, IoFaults::All);
      session.rebuild(area, after);
    });
    WorkArea& area = session.use("visits");
    const std::vector<std::string> names = namesOf(session.structureOf(area));
    // Old and new structure are both right after a kill, so the table's own column count decides
    // which names to expect. The one row must be there either way.
    const bool rebuilt = area.columns().size() == 3;
    EXPECT_EQ(names, namesOf(rebuilt ? after : before));
    EXPECT_EQ(area.reccount(), 1u);
    if (HasFailure() || !wasKilled) break;
  }
}

TEST_F(Reliability, AWriterKilledInsideAChangeLeavesTagsThatTheNextOpenMends) {
  // Both changes touch both tags: the replace moves record 2 from row2 and 2 to changed and 99,
  // and the append adds a key to each. A kill between those writes can leave table and tags out of
  // step.
  const std::vector<std::pair<const char*, std::function<void(WorkArea&)>>> changes{
      {"replace",
       [](WorkArea& area) {
         area.goTo(2);
         area.replace({{"name", "changed"}, {"n", 99}});
       }},
      {"append",
       [](WorkArea& area) {
         area.append({{"name", "new"}, {"n", 11}});
       }},
  };
  for (const auto& [name, changeOf] : changes) {
    const auto& change = changeOf;  // a lambda may not take a structured binding in every compiler
    int mends = 0, killedInside = 0, marksLeft = 0;
    for (uint64_t nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(name) + ", killed in place of write " + std::to_string(nth));
      tenRowsAlone();

      const bool wasKilled = killed([&] {
        WorkArea& area = session.use("t");
        IoFaults::armKill(nth, IoFaults::Write);
        change(area);
      });
      std::vector<std::string> notices;
      session.setNotice([&](const std::string& line) { notices.push_back(line); });
      WorkArea& area = session.use("t");
      EXPECT_THAT(session.verifyIndex(area), IsEmpty());
      marksLeft += platform::fileInfo(file("t.cdx.changing")).has_value();
      mends += !notices.empty();
      killedInside += wasKilled;
      // The callback refers to notices, which ends with this turn, so it must be taken off before
      // the next turn opens anything.
      session.setNotice({});
      if (HasFailure() || !wasKilled) break;
    }
    EXPECT_EQ(marksLeft, 0) << name;
    // A notice counts as a mend. Without these two checks the loop could pass although no kill had
    // left tags to mend, or had struck beyond the first write.
    EXPECT_GT(mends, 0) << name;
    EXPECT_GT(killedInside, 1) << name;
  }
}

TEST_F(Reliability, TheChangeMarkStandsWhileAWriterIsOpenAndGoesWithItUnlessItIsSet) {
  table("t", {{"name", 'C', 8}, {"n", 'N', 4}}, {{{"name", "a"}, {"n", 1}}, {{"name", "b"}, {"n", 2}}}, {{"n", "n"}});
  session.closeAll();
  const fs::path mark = file("t.cdx.changing");
  // Replaces the field the tag is built on, with a new number each time, so each call has to
  // change the index as well as the table.
  const auto change = [](WorkArea& area, int n) {
    area.goTo(1);
    area.replace({{"n", n}});
  };
  WorkArea& writer = session.use("t");
  change(writer, 10);
  // 0 is a mark that stands but is not set, as a shared handle leaves it between its changes; 1 is
  // the set state that tells the next open to mend.
  EXPECT_EQ(platform::readFile(mark), "0");
  // Another open takes away a mark that is not set; the writer makes it again for its next change.
  other.use("t");
  EXPECT_FALSE(platform::fileInfo(mark));
  change(writer, 11);
  EXPECT_EQ(platform::readFile(mark), "0");
  other.closeAll();
  EXPECT_TRUE(platform::fileInfo(mark));
  session.closeAll();
  EXPECT_FALSE(platform::fileInfo(mark));

  // Set by another handle's change that failed after writing pages: later changes and closes leave it set, for the
  // next open to mend the tags.
  WorkArea& again = session.use("t");
  change(again, 12);
  // The handle has made its own mark already. Its next change must not put 0 over this 1, or the
  // next open would not learn of the other handle's unfinished pages.
  platform::writeFile(mark, "1");
  change(again, 13);
  EXPECT_EQ(platform::readFile(mark), "1");
  session.closeAll();
  EXPECT_EQ(platform::readFile(mark), "1");
  WorkArea& mended = session.use("t");
  EXPECT_FALSE(platform::fileInfo(mark));
  EXPECT_THAT(session.verifyIndex(mended), IsEmpty());
}

// A handle that holds the table alone writes the mark once, at its first change, and deletes it at its close; a kill
// at any write of a later change, or between two changes, leaves a mark that the next open mends by.
TEST_F(Reliability, AWriterThatHoldsTheTableAloneKeepsTheMarkSetFromItsFirstChangeToItsClose) {
  const fs::path mark = file("t.cdx.changing");
  // Ten rows under two tags, in a folder of their own.
  const auto fresh = [&] {
    session.closeAll();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) fs::remove(entry.path());
    WorkArea& area = table("t", {{"name", 'C', 8}, {"n", 'N', 4}}, {}, {{"name", "UPPER(name)"}, {"n", "n"}});
    for (int n = 1; n <= 10; ++n) area.append({{"name", "row" + std::to_string(n)}, {"n", n}});
    session.closeAll();
  };
  const auto change = [](WorkArea& area, int n) {
    area.goTo(2);
    area.replace({{"name", "row" + std::to_string(n)}, {"n", n}});
  };

  fresh();
  WorkArea& writer = session.use("t", kExclusive);
  change(writer, 20);
  EXPECT_EQ(platform::readFile(mark), "1");
  writer.append({{"name", "new"}, {"n", 11}});
  EXPECT_EQ(platform::readFile(mark), "1");
  session.closeAll();
  EXPECT_FALSE(platform::fileInfo(mark));

  int mends = 0, killedInside = 0;
  // Turn 0 is the kill between two changes; from 1 on, nth counts the writes of the second change.
  // Turn 0 also reports a kill, so the loop goes on.
  for (uint64_t nth = 0;; ++nth) {
    SCOPED_TRACE(nth == 0 ? std::string("killed between two changes")
                          : "killed in place of write " + std::to_string(nth) + " of the second change");
    fresh();
    const bool wasKilled = killed([&] {
      WorkArea& area = session.use("t", kExclusive);
      change(area, 30);
      // _exit runs no destructors, so the handle is never closed and its mark stays behind, as
      // after a real kill.
      if (nth == 0) ::_exit(IoFaults::kKilled);
      IoFaults::armKill(nth, IoFaults::Write);
      change(area, 40);
    });
    std::vector<std::string> notices;
    session.setNotice([&](const std::string& line) { notices.push_back(line); });
    WorkArea& area = session.use("t");
    EXPECT_THAT(session.verifyIndex(area), IsEmpty());
    EXPECT_FALSE(platform::fileInfo(mark));
    area.goTo(2);
    // The first change was finished before any kill, so record 2 holds 30, or 40 once the second
    // change has reached the table. The 2 it began with would mean a lost change.
    EXPECT_THAT(area.number("n"), testing::AnyOf(30, 40));
    if (nth == 0) {
      EXPECT_THAT(notices, IsEmpty());  // the tags were in step
    }
    mends += !notices.empty();
    killedInside += nth > 0 && wasKilled;
    session.setNotice({});
    if (HasFailure() || !wasKilled) break;
  }
  EXPECT_GT(mends, 0);
  EXPECT_GT(killedInside, 1);
}

TEST_F(Reliability, AWriterKilledInsideAChangeIsMendedThoughAnotherHandleKeepsChanging) {
  int mends = 0, killedInside = 0;
  for (uint64_t nth = 1;; ++nth) {
    SCOPED_TRACE("killed in place of write " + std::to_string(nth));
    tenRowsAlone();
    WorkArea& writer = session.use("t");
    writer.goTo(1);
    writer.replace({{"n", 50}});

    const bool wasKilled = killed([&] {
      // The fork copied session with its open handle, so the child takes another Session to be a
      // writer separate from the one that lives on.
      Session own(folder.path());
      WorkArea& area = own.use("t");
      IoFaults::armKill(nth, IoFaults::Write);
      area.goTo(2);
      area.replace({{"name", "changed"}, {"n", 99}});
    });
    // The surviving writer changes a different record after the kill. If that cleared a mark the
    // child had set, the open below would have no reason to mend the tags of record 2.
    writer.goTo(3);
    writer.replace({{"n", 60}});
    std::vector<std::string> notices;
    {
      Session next(folder.path());
      next.setNotice([&](const std::string& line) { notices.push_back(line); });
      WorkArea& area = next.use("t");
      EXPECT_THAT(next.verifyIndex(area), IsEmpty());
    }
    mends += !notices.empty();
    killedInside += wasKilled;
    if (HasFailure() || !wasKilled) break;
  }
  EXPECT_GT(mends, 0);
  EXPECT_GT(killedInside, 1);
}

TEST_F(Reliability, ASwapKilledAtAnyStepLeavesNothingBesideTheTableOnceItIsOpened) {
  // These run in the child, on its own copy of the captured session. No row is marked deleted, so
  // even pack keeps all four and the count is the same before and after each swap.
  const std::vector<std::pair<const char*, std::function<void(WorkArea&)>>> swaps{
      {"pack", [&](WorkArea& area) { session.pack(area); }},
      {"reindex", [&](WorkArea& area) { session.reindex(area); }},
      {"rebuild",
       [&](WorkArea& area) {
         session.rebuild(area, {{{"n", 'N', 8}, {"m", 'M'}, {"added", 'L'}}});
       }},
  };
  for (const auto& [name, swapOf] : swaps) {
    const auto& swap = swapOf;
    for (uint64_t nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(name) + ", killed in place of I/O operation " + std::to_string(nth));
      session.closeAll();
      session.closeContainer();
      for (const platform::FileInfo& info : platform::listFiles(folder.path())) File::remove(info.path);
      session.createContainer("db");
      WorkArea& created = session.create("t", {{{"n", 'N', 6}, {"m", 'M'}}});
      for (int n = 1; n <= 4; ++n) created.append({{"n", n}, {"m", std::string(100 * n, 'm')}});
      session.createTag(created, {"n", "n"});
      session.closeAll();
      session.closeContainer();

      const bool wasKilled = killed([&] {
        session.openContainer("db");
        WorkArea& area = session.use("t", kExclusive);
        IoFaults::armKill(nth, IoFaults::All);
        swap(area);
      });
      // This open has to finish the swap or undo it. Four rows are right both ways, so the test
      // turns on what is left beside the table.
      EXPECT_EQ(session.use("t").reccount(), 4u);
      session.closeAll();
      std::vector<std::string> left = leftovers(folder.path());
      if (platform::fileInfo(file("t.cdx.changing"))) left.push_back("t.cdx.changing");
      EXPECT_THAT(left, IsEmpty());
      if (HasFailure() || !wasKilled) break;
    }
  }
}

TEST_F(Reliability, ReindexMakesNoTableFileItNeverUses) {
  table("t", {{"n", 'N', 6}}, {{{"n", 1}}}, {{"n", "n"}});
  session.closeAll();
  ASSERT_TRUE(killed([&] {
    WorkArea& area = session.use("t", kExclusive);
    // Ending in place of the first rename shows the new files after they are written and before
    // one is moved into place. The index's is there; a t.dbf.swap-new beside it would be the
    // needless one.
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
  // The length lies in bytes 8 and 9, low byte first, and is 360 here. The offsets try 328, 359,
  // 361, 392 and 623; of these, 328 and 392 would fit a table with one field fewer or more.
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

TEST_F(Reliability, ADamagedTagHeaderFailsTheOpenOrIsNamedByTheVerifier) {
  session.createContainer("db");
  WorkArea& created = session.create("t", {{{"name", 'C', 8}, {"n", 'N', 4}}});
  for (int n = 1; n <= 5; ++n) created.append({{"name", "row" + std::to_string(n)}, {"n", n}});
  for (const TagDefinition& tag : {TagDefinition{"name", "UPPER(name)"}, TagDefinition{"trimmed", "ALLTRIM(name)"},
                                   TagDefinition{"n", "n", "", false, false, true}}) {
    session.createTag(created, tag);
  }
  session.closeAll();
  session.closeContainer();
  const std::string sound = platform::readFile(file("t.cdx"));
  std::map<std::string, uint32_t> headers;
  {
    const IndexFile index(File::open(file("t.cdx")), true);
    for (const Tag& tag : index.tags()) headers[lower(tag.definition().name)] = tag.headerOffset;
  }
  // Writes over bytes counted from the tag's own header and puts in as many as it takes out, so
  // the file keeps its size and the other offsets stay right. The arguments are copied, since the
  // returned function outlives this call.
  const auto at = [&](const char* tag, size_t offset, std::string bytes) {
    return std::function<void(std::string&)>(
        [=, &headers](std::string& index) { index.replace(headers.at(tag) + offset, bytes.size(), bytes); });
  };
  // UPPER(name) has eleven characters, as have the zeros, the unparsable text and LOWER(name) that
  // go over it, so the stated length is not what gives them away. In the trimmed case 0x14 makes
  // the key 20 bytes long, where ALLTRIM(name) gives at most 8.
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* finding;  // of the verifier; none when the open fails with 114
  } cases[] = {
      {"an expression overwritten with zeros", at("name", 512, std::string(11, '\0')), nullptr},
      {"an expression overwritten with what does not parse", at("name", 512, "#$%&'()*+,-"), "do not parse"},
      {"another expression of the same length", at("name", 512, "LOWER(name)"), "stands under a key"},
      {"an expression that its stated length disagrees with", at("name", 510, "\x05"), nullptr},
      {"a filter mark without a filter", at("n", 14, "\x6c"), nullptr},
      {"a weighted signature without a collation", at("name", 15, "\x02"), nullptr},
      {"a key longer than its expression can be", at("trimmed", 12, "\x14"), nullptr},
      {"a collation on a number",
       [&](std::string& index) {
         at("n", 494, "GENERAL")(index);
         at("n", 15, "\x02")(index);
       },
       "names a collation"},
      {"a candidate that the container knows as none", at("name", 14, "\x64"), "the container says"},
  };
  for (const auto& [what, damage, finding] : cases) {
    SCOPED_TRACE(what);
    std::string bytes = sound;
    damage(bytes);
    platform::writeFile(file("t.cdx"), bytes);
    // The tool checks the same bytes as a program of its own, before the session opens the table
    // this turn. It exits with 2 where the open fails and with 1 where the table opens but has
    // findings.
    const testkit::Captured verified = testkit::capture({QX_XBINDEX, "verify", file("t.dbf")});
    if (!finding) {
      EXPECT_EQ(errorOf([&] { session.use("t"); }), err::IndexNotMatch);
      EXPECT_EQ(verified.exitCode, 2);
      continue;
    }
    EXPECT_THAT(session.verifyIndex(session.use("t")), testing::Contains(testing::HasSubstr(finding)));
    EXPECT_EQ(verified.exitCode, 1) << verified.err;
    session.closeAll();
  }
  // A tag that went from the index behind the container's back.
  platform::writeFile(file("t.cdx"), sound);
  // Dropped straight from the index file, so the container goes on listing the tag. The temporary
  // is destroyed at the end of the statement, before the verifier opens the index.
  IndexFile(File::open(file("t.cdx")), false).drop("trimmed");
  EXPECT_THAT(session.verifyIndex(session.use("t")), ElementsAre("tag TRIMMED: missing from the index"));
}

TEST_F(Reliability, AWalkOrSeekOverADamagedPageRaises114) {
  std::vector<FieldValues> rows;
  for (int n = 1; n <= 600; ++n) rows.push_back({{"name", "key" + std::to_string(1000 + n)}});
  table("t", {{"name", 'C', 12}}, rows, {{"name", "name"}});
  session.closeAll();
  const std::string sound = platform::readFile(file("t.cdx"));
  Tag tag;
  {
    const IndexFile index(File::open(file("t.cdx")), true);
    tag = *index.find("name");
  }
  const auto nodeAt = [&](const std::string& bytes, uint32_t offset) {
    return *Node::decode(std::string_view(bytes).substr(offset, kPageSize), tag.format);
  };
  const Node root = nodeAt(sound, tag.header.root);
  ASSERT_FALSE(root.leaf);
  ASSERT_GE(root.size(), 4u);
  const uint32_t leaf = root.children[1];  // damaged, or its left sibling
  // The third key of that leaf, without its padding. A seek for it goes from the root through
  // children[1], so it meets the damage.
  const std::string inLeaf(platform::trimRight(nodeAt(sound, leaf).key(2)));
  // Changes a page in decoded form and encodes it again, so that its keys or links are false but
  // its layout holds. Keys take 12 bytes: 0 and 24 begin the first and third, and byte 17 lies in
  // the second, the root's bound for children[1].
  const auto rewritten = [&](std::string& bytes, uint32_t offset, const std::function<void(Node&)>& change) {
    Node node = nodeAt(bytes, offset);
    change(node);
    bytes.replace(offset, kPageSize, *node.encode());
  };

  const std::vector<std::pair<const char*, std::function<void(std::string&)>>> damages{
      {"a mark that no page has", [&](std::string& bytes) { bytes[leaf + 1] = 0x40; }},
      {"free space that disagrees with the keys", [&](std::string& bytes) { ++bytes[leaf + 12]; }},
      {"keys out of order in a leaf",
       [&](std::string& bytes) {
         rewritten(bytes, leaf, [](Node& node) { std::swap_ranges(&node.keys[0], &node.keys[12], &node.keys[24]); });
       }},
      {"a parent's bound that the child does not end on",
       [&](std::string& bytes) { rewritten(bytes, tag.header.root, [](Node& node) { node.keys[13 + 4] = 'a'; }); }},
      {"a leaf in the place of its sibling",
       [&](std::string& bytes) { bytes.replace(leaf, kPageSize, bytes.substr(root.children[0], kPageSize)); }},
      {"a sibling link that skips a leaf",
       [&](std::string& bytes) { rewritten(bytes, leaf, [&](Node& node) { node.right = root.children[3]; }); }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    std::string bytes = sound;
    damage(bytes);
    ASSERT_NE(bytes, sound);
    platform::writeFile(file("t.cdx"), bytes);
    // The open has to succeed, as the damage lies in pages that are read when the order is used.
    // Each way through the tag must then raise the error by itself: forward, backward, and down
    // from the root to one key.
    WorkArea& area = session.use("t");
    EXPECT_EQ(errorOf([&] {
                area.setOrder("name");
                walk(area);
              }),
              err::IndexNotMatch);
    EXPECT_EQ(errorOf([&] {
                area.setOrder("name");
                for (area.goBottom(); !area.bof(); area.skip(-1)) {
                }
              }),
              err::IndexNotMatch);
    EXPECT_EQ(errorOf([&] {
                area.setOrder("name");
                area.seek(inLeaf);
              }),
              err::IndexNotMatch);
    session.closeAll();
  }
}

}  // namespace
}  // namespace xb::test
