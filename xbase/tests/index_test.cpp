// Orders, seeks and the upkeep of tags.
#include <random>

#include "platform/files.h"
#include "xbase/index_page.h"
#include "xbase/tests/support.h"

namespace xb::test {
namespace {

// Tables made by the tests keep one index file of many tags, and each change to a row must show in
// the tags that read it. The tests change rows or index files through the session, then compare a
// walk or a seek with record numbers worked out by hand, and let verifyIndex compare the whole
// index with the table.
class Indexes : public EngineTest {
 protected:
  // The five rows are chosen for their ties and gaps: rows 1 and 4 are equal in all fields, row 3
  // has a null amount and an empty day, and "Smithe" fills the whole width of its field. Several
  // tests count on these record numbers and on there being nine tags, so a new row or tag changes
  // their expected values.
  WorkArea& people() {
    const auto row = [](const char* name, Value amount, int day) {
      return FieldValues{{"name", name}, {"amount", amount}, {"id", -amount.number()}, {"day", Date{day}}};
    };
    return table("people", {{"name", 'C', 6}, {"amount", 'N', 6, 2, true}, {"id", 'I'}, {"day", 'D'}},
                 {row("Smith", 10, 2460002), row("Adams", -2.5, 2460000), row("Smithe", Value::null(), 0),
                  row("Smith", 10, 2460002), row("Young", 0, 2460004)},
                 {{"name", "name"},
                  {"named", "name", "", true},
                  {"amount", "amount"},
                  {"amountd", "amount", "", true},
                  {"id", "id"},
                  {"day", "day"},
                  {"dayd", "day", "NOT EMPTY(day)", true},
                  {"owing", "name", "amount > 0"},
                  {"first", "name", "", false, true}});
  }
};

// A leaf that is changed again and again keeps what its keys share and how long they are from one encode to the
// next: it must encode as the same leaf worked out afresh, through inserts and erases at either end and between.
TEST(LeafPages, AChangedLeafEncodesAsOneWorkedOutAfresh) {
  for (const char pad : {' ', '\0'}) {
    // The format is a key length of 20 and the byte that pads short keys; both pad bytes go
    // through the same steps.
    Node leaf{{20, pad}};
    std::mt19937 random(7);
    // Only 5 * 3 * 11 = 165 different keys can come out, so equal keys turn up and the record
    // number has to order them.
    const auto keyOf = [&](uint32_t n) {
      std::string key = "G" + std::to_string(n % 5) + std::string(n % 3, 'x') + std::to_string(n % 11);
      key.resize(20, pad);
      return key;
    };
    std::vector<IndexEntry> held;
    for (int step = 0; step < 400; ++step) {
      // Above 40 entries the step must erase, which keeps the leaf small enough to encode into one
      // page; below four it must insert.
      if (held.size() > 40 || (held.size() > 3 && random() % 3 == 0)) {
        // The first and the last entry are picked far more often than chance would, since the ends
        // are where a kept shared length is easiest to get wrong.
        const size_t at = random() % 4 == 0 ? 0 : random() % 4 == 0 ? held.size() - 1 : random() % held.size();
        leaf.erase(at);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        const IndexEntry entry{keyOf(random()), static_cast<uint32_t>(step + 1)};
        // The leaf takes an insert at a given position and is not asked to sort, so the place
        // comes from the sorted mirror, by key and then by record number.
        const size_t at = std::ranges::lower_bound(held, entry) - held.begin();
        leaf.insert(at, entry.key, entry.recno);
        held.insert(held.begin() + static_cast<std::ptrdiff_t>(at), entry);
      }
      // Emptying both kept vectors in the copy makes its encode work the lengths out again, while
      // the leaf itself goes on with what it kept.
      Node afresh = leaf;
      afresh.packedLengths.clear();
      afresh.packedShared.clear();
      const std::optional<std::string> page = leaf.encode();
      ASSERT_TRUE(page && afresh.encode() == page) << "step " << step;
      const std::optional<Node> decoded = Node::decode(*page, leaf.format);
      ASSERT_TRUE(decoded);
      // Two equal pages could still both be wrong, so the decoded entries are also held against
      // the mirror.
      for (size_t i = 0; i < held.size(); ++i) ASSERT_EQ(decoded->entry(i), held[i]) << "step " << step;
    }
  }
}

TEST_F(Indexes, OrdersWalkBothWays) {
  WorkArea& area = people();
  // Equal keys stand by record number, and a descending tag turns that round too: "name" gives 1
  // before 4, "named" 4 before 1. Null sorts before every amount, "dayd" leaves out row 3 for its
  // empty day, and "first" keeps only row 1 of the two Smiths.
  const std::pair<const char*, std::vector<uint32_t>> cases[] = {
      {"NAME", {2, 1, 4, 3, 5}}, {"named", {5, 3, 4, 1, 2}}, {"amount", {3, 2, 5, 1, 4}}, {"id", {1, 4, 3, 5, 2}},
      {"dayd", {5, 4, 1, 2}},    {"owing", {1, 4}},          {"first", {2, 1, 3, 5}},     {"", {1, 2, 3, 4, 5}}};
  for (const auto& [tag, recnos] : cases) {
    area.setOrder(tag);
    EXPECT_EQ(walk(area), recnos) << tag;
    std::vector<uint32_t> backwards;
    // Each row is put in front of those before it, so a right walk from the bottom gives the same
    // list as the walk from the top.
    for (area.goBottom(); !area.bof(); area.skip(-1)) backwards.insert(backwards.begin(), area.recno());
    EXPECT_EQ(backwards, recnos) << tag;
  }
  // A skip from a row outside the tag starts from where its key would stand: Adams comes before
  // Smith, so the next row is 1.
  area.goTo(2);
  area.setOrder("owing");  // the row is not in this tag
  area.skip();
  EXPECT_EQ(area.recno(), 1u);
}

TEST_F(Indexes, SeekUnderExactAndNear) {
  WorkArea& area = people();
  // One past the five records, which is where a seek that finds nothing leaves the area when near
  // is off.
  constexpr uint32_t kEnd = 6;
  // The last column is the row found or, for a miss, the first one after the key in the tag's own
  // direction. In "named" a miss on Brown goes on down to Adams, row 2; in "amount" -1 lies
  // between -2.5 and 0, so row 5 is next. Row 2 gave its id as 2.5 but the integer field holds 2,
  // so a seek for 2.5 in "id" runs to the end.
  const struct {
    const char* tag;
    Value key;
    bool exact, found;
    uint32_t nearest;
  } cases[] = {
      {"name", "Smi", false, true, 1},          {"name", "Smi", true, false, 1},
      {"name", "Smith", true, true, 1},         {"name", "Smithe   ", true, true, 3},
      {"name", "Smithers", false, false, 5},    {"name", "", false, true, 2},
      {"name", "Zed", false, false, kEnd},      {"named", "Smi", false, true, 3},
      {"named", "Smith", true, true, 4},        {"named", "Brown", false, false, 2},
      {"named", "Aaron", false, false, kEnd},   {"owing", "Adams", true, false, 1},
      {"amount", -2.5, true, true, 2},          {"amount", -1, false, false, 5},
      {"amount", Value::null(), true, true, 3}, {"amountd", 10, true, true, 4},
      {"amountd", 5, true, false, 5},           {"id", -10, true, true, 1},
      {"id", 2.5, true, false, kEnd},           {"day", Date{2460002}, true, true, 1},
      {"day", Date{}, true, true, 3},           {"day", Date{2460003}, true, false, 5},
      {"dayd", Date{2460003}, true, false, 4},  {"dayd", Date{}, true, false, kEnd},
  };
  for (const auto& [tag, key, exact, found, nearest] : cases) {
    for (const bool near : {false, true}) {
      session.settings().exact = exact;
      session.settings().near = near;
      area.setOrder(tag);
      EXPECT_EQ(area.seek(key), found) << tag << key;
      // A hit lands on its row whatever near says; only a miss depends on it.
      EXPECT_EQ(area.recno(), found || near ? nearest : kEnd) << tag << key;
    }
  }
  area.setOrder("name");
  session.settings().hideDeleted = true;
  // The prefix finds row 1. Once that is marked deleted and deleted rows are hidden, the same key
  // must lead to row 4, the other Smith.
  ASSERT_TRUE(area.seekPrefix("Smi"));
  area.markDeleted();
  EXPECT_TRUE(area.seek("Smith") && area.recno() == 4);
  EXPECT_EQ(errorOf([&] { area.seek(1); }), err::DataTypeMismatch);
  area.setOrder("");
  EXPECT_EQ(errorOf([&] { area.seek("Smith"); }), err::NoOrder);
}

// In a tag that keeps one row for each key, a change of one row can bring in or push out another.
// When row 1 stops being Smith, row 4 must enter; when row 2 becomes Smith, it has the lower
// record number and row 4 must leave again.
TEST_F(Indexes, AChangedRowMovesInEveryTag) {
  WorkArea& area = people();
  area.setOrder("first");
  area.goTo(1);
  area.replace({{"name", "Wells"}, {"amount", 0}});
  // The skip goes on from the new key: after Wells comes Young, row 5.
  area.skip();
  EXPECT_EQ(area.recno(), 5u);
  EXPECT_THAT(walk(area), ElementsAre(2, 4, 3, 1, 5));  // row 4 is the first Smith now
  area.goTo(2);
  area.replace("name", "Smith");
  EXPECT_THAT(walk(area), ElementsAre(2, 3, 1, 5));
  EXPECT_THAT(session.verifyIndex(area), IsEmpty());
}

// Each change below touches only what a key or a filter reads beyond the field's own bytes: the null flag, the flag
// that a varying field is shorter than its width, the deleted mark. The tags must follow it, and a change of a field
// that no key reads must leave them right too.
TEST_F(Indexes, AChangeOfOnlyTheFlagsThatAKeyReadsMovesTheRow) {
  struct Case {
    const char* what;
    std::function<void(WorkArea&)> change;
    const char* tag;
    std::vector<uint32_t> order;
  };
  // Blanks fill the short "abcde" in its key, and a blank sorts after \x10, so tag "v" starts as
  // 2, 1. With \x05 as a real sixth byte row 1 sorts first. A null is not EMPTY, so the first case
  // brings row 1 into "filled", where both notes are equal and the record number decides.
  const std::vector<Case> cases = {
      {"an empty text made null", [](WorkArea& t) { t.replace("c", Value::null()); }, "filled", {1, 2}},
      // The same bytes, but now the whole width: the last byte is no longer the length.
      {"a varying text made full", [](WorkArea& t) { t.replace("v", std::string("abcde\x05")); }, "v", {1, 2}},
      {"a row deleted", [](WorkArea& t) { t.markDeleted(); }, "live", {2}},
      {"a field that no key reads", [](WorkArea& t) { t.replace("note", "changed"); }, "v", {2, 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string name = "t" + std::to_string(&test - cases.data());
    WorkArea& area = table(name, {{"c", 'C', 3, 0, true}, {"v", 'V', 6}, {"note", 'C', 10}},
                           {{{"c", ""}, {"v", "abcde"}}, {{"c", "x"}, {"v", std::string("abcde\x10")}}},
                           {{"filled", "note", "NOT EMPTY(c)"}, {"v", "v"}, {"live", "v", "NOT DELETED()"}});
    area.goTo(1);
    test.change(area);
    area.setOrder(test.tag);
    EXPECT_EQ(walk(area), test.order);
    EXPECT_THAT(session.verifyIndex(area), IsEmpty());
  }
}

TEST_F(Indexes, ACandidateTagRefusesASecondRowAndLeavesNoTrace) {
  WorkArea& area = table("t", {{"id", 'N', 3}, {"m", 'M'}}, {{{"id", 1}}, {{"id", 2}, {"m", "old"}}},
                         {{"plain", "STR(id)"}, {.name = "id", .key = "id", .candidate = true}});
  area.goTo(2);
  // The refused replace also carries a new memo text, so the memo must be left as it was along
  // with the row and the plain tag.
  EXPECT_EQ(errorOf([&] { area.replace({{"id", 1}, {"m", "new"}}); }), err::UniquenessViolated);
  EXPECT_EQ(errorOf([&] { area.append({{"id", 2}}); }), err::UniquenessViolated);
  // An append through the other session must go through after the two refusals, with nothing of
  // theirs in its way.
  other.use("t").append({{"id", 3}});
  area.goTo(2);
  EXPECT_EQ(area.text("m"), "old");
  EXPECT_THAT(session.verifyIndex(area), IsEmpty());
}

TEST_F(Indexes, KeysMadeFromMemosFollowThem) {
  // PADR gives the key a fixed length of 5, whatever the length of the memo.
  WorkArea& area = table("t", {{"m", 'M'}}, {{{"m", "b"}}, {{"m", "c"}}}, {{"m", "PADR(m, 5)"}});
  area.replace("m", "d");
  area.setOrder("m");
  EXPECT_THAT(walk(area), ElementsAre(2, 1));
  EXPECT_THAT(session.verifyIndex(area), IsEmpty());
}

TEST_F(Indexes, TreesGrowShrinkAndReuseTheirPages) {
  enum Keys { Ascending, Descending, Random };
  for (const int length : {8, 100, 240}) {  // 240 leaves room for only two entries in a page
    for (const Keys keys : {Ascending, Descending, Random}) {
      SCOPED_TRACE(std::to_string(length) + " " + std::to_string(keys));
      WorkArea& area = session.create("t", {{{"key", 'C', length}, {"in", 'L'}}});
      session.createTag(area, {"key", "key", "in"});
      std::mt19937 random(length);
      std::vector<uint32_t> recnos;
      for (uint32_t i = 1; i <= 400; ++i) {
        const std::string lead = str(keys == Ascending ? i : keys == Descending ? 999 - i : random() % 300, 4);
        area.append({{"key", lead + std::string(random() % length, static_cast<char>('a' + i % 3))}, {"in", true}});
        recnos.push_back(i);
      }
      // Switching the filter field takes a row out of the tag or puts it back without changing its
      // key. The index is checked at every fiftieth record number, thus eight times in a pass.
      const auto setAll = [&](bool in) {
        for (const uint32_t recno : recnos) {
          area.goTo(recno);
          area.replace("in", in);
          if (recno % 50 == 0) {
            ASSERT_THAT(session.verifyIndex(area), IsEmpty());
          }
        }
      };
      const auto grown = fs::file_size(file("t.cdx"));
      std::ranges::shuffle(recnos, random);
      setAll(false);
      EXPECT_THAT(walk(area), IsEmpty());
      // The rows return in the order in which they were first appended, so the tree needs no more
      // pages than before; an unchanged file size then shows that the emptied pages were used
      // again.
      std::ranges::sort(recnos);
      setAll(true);
      EXPECT_EQ(fs::file_size(file("t.cdx")), grown);
      session.closeAll();
      session.drop("t");
    }
  }
}

TEST_F(Indexes, ALargeBuildSortsAsTheVerifierDoes) {
  WorkArea& area = session.create("t", {{{"name", 'C', 19}, {"n", 'N', 12, 3}}});
  std::mt19937 random(1);
  for (int i = 0; i < 70000; ++i) {  // past the record numbers of two bytes, and enough for threads
    // The last character may be any byte value, and the amounts go in steps of 0.125, which three
    // decimals hold exactly.
    area.append({{"name", "same start " + std::to_string(random() % 9000) + static_cast<char>(random())},
                 {"n", static_cast<int>(random() % 2000000) / 8.0 - 100000}});
  }
  session.createTag(area, {"name", "name"});
  session.createTag(area, {"n", "n"});
  // Fourteen characters are the shared text and at most three more, so many rows have the same key
  // and the build must keep one of them.
  session.createTag(area, {"once", "SUBSTR(name, 1, 14)", "n > 0", false, true});
  EXPECT_THAT(session.verifyIndex(area), IsEmpty());
  session.reindex(area);
  area.append({{"name", "same start 5"}, {"n", 1}});  // into full pages
  EXPECT_THAT(session.verifyIndex(area), IsEmpty());
}

TEST_F(Indexes, TagsAreReplacedDeletedAndRefused) {
  people();
  session.closeAll();
  WorkArea& area = session.use("people", kExclusive);
  // A key of 240 bytes is allowed and 241 is one too many; under GENERAL 121 characters are
  // already too many. The candidate tag fails because rows 1 and 4 are both Smith.
  const std::pair<TagDefinition, int> refused[] = {
      {{"name", "nope"}, err::VariableNotFound},
      {{"name", "PADR(name, 241)"}, err::InvalidKeyLength},
      {{"name", "name", "name"}, err::DataTypeMismatch},
      {{"much_too_long", "name"}, err::Syntax},
      {{.name = "name", .key = "name", .candidate = true}, err::UniquenessViolated},
      {{.name = "name", .key = "name", .collation = "SPANISH"}, err::CollationNotAvailable},
      {{.name = "name", .key = "PADR(name, 121)", .collation = "GENERAL"}, err::InvalidKeyLength}};
  for (const auto& tag : refused) EXPECT_EQ(errorOf([&] { session.createTag(area, tag.first); }), tag.second);

  // Tag names ignore case, so this replaces "name". The new tag becomes the order and goes to the
  // end of the list.
  session.createTag(area, {"Name", "LOWER(name)"});
  session.deleteTag(area, "NAMED");
  EXPECT_TRUE(area.order() == "NAME" && area.seek("young"));
  EXPECT_EQ(errorOf([&] { session.deleteTag(area, "named"); }), err::TagNotFound);
  for (int i = 0; i < 60; ++i)
    session.createTag(area, {std::to_string(i * 7919) + "tag", "id"});  // the directory splits
  session.closeAll();

  WorkArea& again = session.use("people", kExclusive);
  // Nine tags less the deleted one, plus 60, make 68. Seven of the first nine are left untouched,
  // so the replaced NAME is at position 7.
  EXPECT_EQ(again.tags().size(), 68u);
  EXPECT_EQ(again.tags()[7], (TagDefinition{"NAME", "LOWER(name)"}));
  EXPECT_THAT(session.verifyIndex(again), IsEmpty());
  session.deleteAllTags(again);
  session.closeAll();
  EXPECT_THAT(session.use("people").tags(), IsEmpty());
  EXPECT_FALSE(fs::exists(file("people.cdx")));
}

TEST_F(Indexes, AStaleIndexIsReportedAndMended) {
  table("t", {{"code", 'C', 1}}, {{{"code", "a"}}, {{"code", "b"}}}, {{"code", "code"}});
  session.closeAll();
  // The file ends in two records of two bytes, a deleted mark and the code, and one closing byte;
  // four bytes from the end is the code of record 1.
  const uint64_t firstCode = fs::file_size(file("t.dbf")) - 4;
  for (const bool byReindex : {false, true}) {
    // The patch goes past the engine, so the tag still has the old key of record 1.
    patch("t.dbf", firstCode, "z");
    WorkArea& area = session.use("t", {.mode = OpenMode::Exclusive, .order = "code"});
    EXPECT_THAT(session.verifyIndex(area), ElementsAre("tag CODE: record 1 stands under a key that it does not have"));
    area.recall();
    area.skip();
    // By its bytes "z" record 1 would come last and the skip would reach the end; under its old
    // key record 2 follows.
    EXPECT_EQ(area.recno(), 2u);  // a walk keeps to the tag, not to what the row says
    area.goTo(1);
    // Replace must remove the entry although the row's present bytes no longer give the key under
    // which it stands.
    byReindex ? session.reindex(area) : area.replace("code", "A");
    EXPECT_THAT(session.verifyIndex(area), IsEmpty());
    session.closeAll();
  }
}

}  // namespace
}  // namespace xb::test

namespace xb::test {
namespace {

TEST_F(Indexes, AVaryingFieldFillsItsWidthInAJoinedKey) {
  WorkArea& area = table("t", {{"v", 'V', 6}, {"c", 'C', 3}}, {{{"v", "ab"}, {"c", "xyz"}}, {{"v", "abcdef"}, {"c", "a"}}},
                         {{"joined", "v + c"}, {"alone", "v"}});
  // With exact on, a key that only begins with the sought text does not count, so the hits below
  // match the whole key.
  session.settings().exact = true;
  area.setOrder("joined");
  // The blanks that fill "ab" to six characters are part of the joined key, so the text without
  // them is not found.
  EXPECT_TRUE(area.seek("ab    xyz"));
  EXPECT_EQ(area.recno(), 1u);
  EXPECT_FALSE(area.seek("abxyz"));
  EXPECT_EQ(walk(area), (std::vector<uint32_t>{1, 2}));
  area.setOrder("alone");
  EXPECT_TRUE(area.seek("ab"));
  EXPECT_THAT(session.verifyIndex(area), IsEmpty());
}

}  // namespace
}  // namespace xb::test
