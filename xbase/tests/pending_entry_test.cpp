// The container entry that waits beside a member while it is rebuilt.
#include "xbase/pending_entry.h"
#include "platform/files.h"
#include "xbase/table_set.h"
#include "xbase/tests/support.h"

namespace xb::test {
namespace {

using PendingEntries = EngineTest;

// The values give the damage cases distinct pieces of text to replace, such as the negative -3 and
// the width 20. The colon in the comment must survive, since a text is read by its length and not
// up to a colon.
const Structure kEntry{
    .fields = {{"id", 'I', 4, 0, false, false, -3, 1, "", "id > 0", "positive"}, {"name", 'C', 20, 0, true, true}},
    .longName = "VISITS",
    .comment = "with a colon: in it"};

// Each text is written as its length, a colon and its characters, so "2:20" is the width 20. Each
// case breaks one such piece or the end of the whole.
TEST_F(PendingEntries, ADamagedEntryIsError15) {
  const std::string sound = encodePendingEntry(kEntry);
  EXPECT_EQ(decodePendingEntry(sound, "t.dbf.swap-entry"), kEntry);
  const auto replaced = [&](const std::string& from, const std::string& to) {
    // Only the first match is replaced, and a piece that is not there makes replace throw instead
    // of passing by unnoticed.
    std::string bytes = sound;
    return bytes.replace(bytes.find(from), from.size(), to);
  };
  const std::pair<const char*, std::string> cases[] = {
      {"a length that is no number", replaced("2:20", "2:1x")},
      {"a count that is no number", replaced("1:2", "1:x")},
      {"no fields", replaced("1:2", "1:0")},
      {"a flag that is no flag", replaced("1:11:1", "1:21:1")},
      {"a minus sign inside a number", replaced("2:-3", "2:3-")},
      {"a text longer than the rest", replaced("3:end", "9:end")},
      {"a length without a colon", sound.substr(0, 6) + "12345"},
      {"a type of two letters", replaced("1:I", "2:II")},
      {"a decimal count out of range", replaced("1:0", "4:1000")},
      {"cut off", sound.substr(0, sound.size() - 4)},
      {"more after its end", sound + "1:x"},
      {"empty", ""},
  };
  for (const auto& [what, damaged] : cases) {
    const std::string& bytes = damaged;  // a lambda may not take a structured binding in every compiler
    ASSERT_NE(bytes, sound) << what;
    EXPECT_EQ(errorOf([&] { decodePendingEntry(bytes, "t.dbf.swap-entry"); }), err::NotATable) << what;
  }
}

TEST_F(PendingEntries, ADamagedEntryStaysForTheVerifier) {
  session.createContainer("db");
  WorkArea& area = session.create("visits", {{{"id", 'I'}, {"name", 'C', 10}}});
  area.append({{"id", 1}});
  session.closeAll();
  const fs::path pending = pendingEntryPathOf(file("visits.dbf"));
  platform::writeFile(pending, "2:1x");
  // A damaged entry must not keep the table closed: the rows stay readable, the verifier names the
  // entry, and it is still there after the close.
  WorkArea& reopened = session.use("visits");
  EXPECT_EQ(reopened.reccount(), 1u);
  EXPECT_THAT(session.verifyIndex(reopened), ElementsAre(testing::HasSubstr("visits.dbf.swap-entry")));
  session.closeAll();
  EXPECT_TRUE(fs::exists(pending));

  // A whole entry of fields that the table does not have is of a rebuild that never swapped: it goes.
  writePendingEntry(pending, kEntry);
  // The entry gives name a width of 20 where the table has 10, so it cannot describe this table.
  session.use("visits");
  EXPECT_FALSE(fs::exists(pending));
}

}  // namespace
}  // namespace xb::test
