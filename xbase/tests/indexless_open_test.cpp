// Opening a table again without its structural index when the index is what keeps it closed.
#include "xbase/indexless_open.h"

#include "xbase/tests/support.h"

namespace xb::test {
namespace {

using IndexlessOpenTest = EngineTest;

// The same damage is tried with two lists of errors, and the list alone decides whether the table
// opens without its tags or the open fails.
TEST_F(IndexlessOpenTest, OnlyTheNamedIndexErrorsOpenTheTableWithoutItsIndex) {
  struct Case {
    const char* what;
    std::function<void(const std::string& index)> damage;
    std::span<const int> indexErrors;
    int indexError;  // -1: the open is to fail with the error of the first
  };
  const std::vector<Case> cases = {
      {"a sound index", [](const std::string&) {}, kMissingIndex, 0},
      {"a missing index", [&](const std::string& index) { fs::remove(file(index)); }, kMissingIndex,
       err::StructuralCdxMissing},
      {"a damaged index, not named", [&](const std::string& index) { patch(index, 0, std::string(12, '\xFF')); },
       kMissingIndex, -1},
      {"a damaged index, named", [&](const std::string& index) { patch(index, 0, std::string(12, '\xFF')); },
       kIndexOpenErrors, err::IndexNotMatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "t" + std::to_string(&c - cases.data());
    table(name, {{"n", 'N', 3}}, {{{"n", 2}}, {{"n", 1}}}, {{"n", "n"}});
    // The table must be closed before its index is damaged, so that the next open reads the index
    // from the file.
    session.closeAll();
    c.damage(name + ".cdx");
    if (c.indexError < 0) {
      // A plain open tells which error the damage gives; the call under test must pass on that
      // same error and leave no area under the alias.
      const int expected = errorOf([&] { session.use(name); });
      ASSERT_NE(expected, 0);
      EXPECT_EQ(errorOf([&] { useWithOrWithoutIndex(session, name, {.alias = "u"}, c.indexErrors); }), expected);
      EXPECT_FALSE(session.used("u"));
      continue;
    }
    const IndexlessOpen opened = useWithOrWithoutIndex(session, name, {.alias = "u"}, c.indexErrors);
    EXPECT_EQ(opened.indexError, c.indexError);
    EXPECT_EQ(opened.area.alias(), "u");
    // Both rows are there either way; only the tag is lost when the index is left out.
    EXPECT_EQ(opened.area.tags().size(), c.indexError == 0 ? 1u : 0u);
    EXPECT_EQ(opened.area.reccount(), 2u);
    session.closeAll();
  }
}

}  // namespace
}  // namespace xb::test
