// The header maps of the supplier files: which staging field takes the column under a header.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace catalogue {

struct HeaderPair {
  const char* header;  // as the supplier writes it
  const char* field;   // of the staging table
};

struct HeaderMap {
  const char* name;  // the lookup's name
  std::span<const HeaderPair> pairs;

  // The field of a header, trimmed and compared without regard to letter case; empty for a header the map lacks.
  std::string fieldOf(std::string_view header) const;
};

// Every map, in the order of the lookups below.
std::span<const HeaderMap> headerMaps();
// The map of a lookup's name; throws std::out_of_range for another name.
const HeaderMap& headerMapNamed(std::string_view name);

// One lookup a file. Each gives the staging field of the header, or an empty text for a column to leave out.
std::string GetLensDataFieldName(std::string_view header);   // master_data.csv
std::string GetFrameDataFieldName(std::string_view header);  // master_data_frame.csv
std::string GetCLFieldName(std::string_view header);         // master_data_contactlens.csv
std::string GetACCFieldName(std::string_view header);        // master_data_accessory.csv
std::string GetCLRFieldName(std::string_view header);        // master_data_contactlens_range.csv
std::string GetRXFieldName(std::string_view header);         // essilor_validation_rx_range.csv
std::string GetSTKFieldName(std::string_view header);        // essilor_validation_stk_range.csv
std::string GetVAFieldName(std::string_view header);         // essilor_validation_va_compatiblity.csv
std::string GetPEFieldName(std::string_view header);         // essilor_validation_personalized.csv
std::string GetCMFieldName(std::string_view header);         // validation_product_compatibility.csv
std::string GetREFieldName(std::string_view header);         // validation_product_requirement.csv
std::string GetMBFieldName(std::string_view header);         // validation_product_group_membership.csv
std::string GetPAFieldName(std::string_view header);         // validation_parameter.csv
std::string GetPKFieldName(std::string_view header);         // wholesale_grouping.csv
std::string GetDrugFieldName(std::string_view header);       // quorlex_pbs.csv
std::string GetSAFieldName(std::string_view header);         // supplier_stock_availability.csv

}  // namespace catalogue
