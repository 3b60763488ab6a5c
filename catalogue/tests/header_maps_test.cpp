/*
 * Checks the maps from supplier file headers to staging fields without opening a table. The first
 * test walks the list of maps, then finds the map behind each loader's lookup and compares its
 * fields with the schema of the staging table. The second calls the lookups directly with chosen
 * headers.
 */
#include "catalogue/header_maps.h"

#include <gmock/gmock.h>

#include <set>

#include "catalogue/loaders.h"
#include "schema/tables.h"
#include "xbase/text.h"

namespace catalogue {
namespace {

TEST(HeaderMaps, EachMapHasItsPairsOnceAndEveryFieldIsOneOfItsStagingTable) {
  // The list is compared by position, so a map or pair added to it needs its name and count
  // changed here too.
  const std::pair<const char*, size_t> counts[] = {
      {"GetLensDataFieldName", 30}, {"GetFrameDataFieldName", 35}, {"GetCLFieldName", 37},  {"GetACCFieldName", 20},
      {"GetCLRFieldName", 15},      {"GetRXFieldName", 33},        {"GetSTKFieldName", 24}, {"GetVAFieldName", 73},
      {"GetPEFieldName", 11},       {"GetCMFieldName", 2},         {"GetREFieldName", 2},   {"GetMBFieldName", 3},
      {"GetPAFieldName", 12},       {"GetPKFieldName", 11},        {"GetDrugFieldName", 5}, {"GetSAFieldName", 2},
  };
  // Stops the test on a difference, since the loop indexes the list by the positions of counts.
  ASSERT_EQ(headerMaps().size(), std::size(counts));
  for (size_t i = 0; i < std::size(counts); ++i) {
    const HeaderMap& map = headerMaps()[i];
    EXPECT_STREQ(map.name, counts[i].first);
    EXPECT_EQ(map.pairs.size(), counts[i].second) << map.name;
    std::set<std::string> headers, fields;
    for (const HeaderPair& pair : map.pairs) {
      EXPECT_TRUE(headers.insert(xb::upper(pair.header)).second) << map.name << " " << pair.header;
      EXPECT_TRUE(fields.insert(xb::upper(pair.field)).second) << map.name << " " << pair.field;
    }
  }

  // Every loader's map names fields of its staging table, and the key is one of them.
  for (const SupplierFile& file : supplierFiles()) {
    std::set<std::string> columns;
    // Schema names go in as they are, while the maps' names are raised to upper case before the
    // search, so a match needs upper case names in the schema.
    for (const xb::Field& field : schema::table(file.staging).structure.fields) columns.insert(field.name);
    // The loader's map is the one whose every header its lookup knows.
    const auto map = std::ranges::find_if(headerMaps(), [&](const HeaderMap& one) {
      return std::ranges::all_of(one.pairs,
                                 [&](const HeaderPair& pair) { return file.lookup(pair.header) == pair.field; });
    });
    ASSERT_NE(map, headerMaps().end()) << file.fileName;
    for (const HeaderPair& pair : map->pairs) EXPECT_TRUE(columns.contains(xb::upper(pair.field))) << pair.field;
    if (*file.key) {
      EXPECT_TRUE(columns.contains(xb::upper(file.key))) << file.key;
    }
  }
}

// Spelling belongs to the map: "VA COMPATIBLITY OSA LABS" is known to GetRXFieldName but not to
// GetSTKFieldName, and PS_SUPPLIER_CD gives ps_supplie in one and pssupplier in the other. One
// lookup cannot stand in for another.
TEST(HeaderMaps, HeadersAreFoundTrimmedInAnyLetterCaseButSpelledAsWritten) {
  const struct {
    HeaderLookup lookup;
    const char* header;
    const char* field;
  } cases[] = {
      {GetFrameDataFieldName, "Connect_PK", "sckey"},
      {GetFrameDataFieldName, "  connect_pk  ", "sckey"},
      {GetRXFieldName, "PRODUCT AVAILABLE @ ESSILOR / OSA", "prodavi"},
      {GetSTKFieldName, "product available @ essilor / osa", "prodavi"},
      {GetRXFieldName, "VA COMPATIBLITY OSA LABS", "vaosalab"},
      {GetSTKFieldName, "VA COMPATIBLITY OSA LABS", ""},
      {GetSTKFieldName, "VA COMPABLITY OSA LABS", "vaosalab"},
      {GetRXFieldName, "VA COMPABLITY OSA LABS", ""},
      {GetRXFieldName, "PS_SUPPLIER_CD", "ps_supplie"},
      {GetSTKFieldName, "PS_SUPPLIER_CD", "pssupplier"},
      {GetRXFieldName, "LENSSUPPLIERCODE", "SUPPLIER"},
      {GetLensDataFieldName, "colour", ""},
      {GetLensDataFieldName, "", ""},
      {GetSAFieldName, "Availability", "avail"},
      {GetVAFieldName, "GENERIC VA'S (TINTABLE)", "GENERICVA_"},
  };
  // The field comes back in the map's own letter case, "SUPPLIER" beside "sckey", and is compared
  // exactly.
  for (const auto& one : cases) EXPECT_EQ(one.lookup(one.header), one.field) << one.header;
}

}  // namespace
}  // namespace catalogue
