/*
 * Translates the column headers of incoming files into the names of the table fields that take
 * them, using one constant list of pairs for each kind of file. Every lookup ends in fieldIn,
 * which gives an empty string for a header it does not know. The lists are reached in two ways:
 * directly, through the GetLensDataFieldName family of functions, or through kMaps, where a list
 * is found by the name of its function and then asked with fieldOf. All the data is constant, so
 * the calls need no set-up and no order.
 */
#include "catalogue/header_maps.h"

#include <stdexcept>

#include "platform/text.h"

namespace catalogue {
namespace {

// The headers are written as the supplier files carry them; "COMPATIBLITY" and "COMPABLITY" too.

// The lens master file.
constexpr HeaderPair kLensMaster[] = {
    {"connect_pk", "optidirpk"},
    {"supplier_product_codes", "lcsup"},
    {"full_description", "supdesc"},
    {"retail_description", "invdesc"},
    {"norvale_perm_id", "norvaid"},
    {"retail_product_code", "lencode"},
    {"supplier_code", "supplier"},
    {"supplier_name", "sup_name"},
    {"lens_group", "lensgroup"},
    {"lens_group_description", "lcgrpdesc"},
    {"material", "material"},
    {"colour_treatment", "lenstype1"},
    {"stock_or_grind", "type"},
    {"high_precision_capable", "precision"},
    {"lens_diameter", "lenssize"},
    {"seg_size", "segsize"},
    {"index", "rindex"},
    {"rrp_ex_tax_au", "rrp"},
    {"rrp_ex_tax_nz", "rrpnz"},
    {"tax_rate_au", "rrptaxpc"},
    {"tax_rate_nz", "rrptaxpcnz"},
    {"items_single1", "itemno11"},
    {"items_single2", "itemno12"},
    {"items_pair1", "itemno21"},
    {"items_pair2", "itemno22"},
    {"availability_start", "startdate"},
    {"availability_end", "enddate"},
    {"discontinued", "discontinu"},
    {"supplier_update_date", "suputdate"},
    {"supplier_product_metadata", "smetadata"},
};

// The frame master file.
constexpr HeaderPair kFrameMaster[] = {
    {"connect_pk", "sckey"},
    {"barcode", "supbarcode"},
    {"supplier_product_code", "istockcode"},
    {"supplier_code", "supplier"},
    {"supplier_name", "supname"},
    {"suggested_retail_code", "framenum"},
    {"brand", "manufact"},
    {"model", "model"},
    {"colour_code", "fcolour"},
    {"colour_description", "coldesc"},
    {"frame_lens_width_nominal", "size1"},
    {"frame_bridge_width_nominal", "size2"},
    {"frame_lens_height", "depth"},
    {"frame_longest_axis", "diagonal"},
    {"frame_arm_length_nominal", "temple"},
    {"product_type", "framegroup"},
    {"frame_rim_design", "design"},
    {"frame_material", "material"},
    {"frame_gender", "gender"},
    {"frame_age_category", "age"},
    {"sunglasses_polarised", "polarised"},
    {"sunglasses_lens_colour_description", "lenscol"},
    {"availability_start", "availfrom"},
    {"availability_end", "availtill"},
    {"rrp_inc_tax_au", "rrp"},
    {"rrp_inc_tax_nz", "rrpnz"},
    {"tax_rate_au", "rrptax"},
    {"tax_rate_nz", "rrpnztax"},
    {"discontinued", "discont"},
    {"supplier_update_date", "modified"},
    {"supplier_product_metadata", "metadata"},
    {"manufacture_edge_type", "mfedge"},
    {"manufacture_edge_type_description", "mfedgedec"},
    {"frame_shape", "fshap"},
    {"frame_shape_description", "fshapdec"},
};

// The contact-lens master file.
constexpr HeaderPair kContactLensMaster[] = {
    {"connect_pk", "sckey"},
    {"supplier_product_code", "supcode"},
    {"supplier_code", "supplier"},
    {"supplier_name", "supname"},
    {"retail_description", "cldesc"},
    {"norvale_perm_id", "norvaid"},
    {"retail_product_code", "clcode"},
    {"brand", "brand"},
    {"oxygen_permeability", "oxygenper"},
    {"pack_size", "packsize"},
    {"warranty_period_months", "warranty"},
    {"replenishment_schedule_days", "wearday"},
    {"water_content", "watercont"},
    {"range_description", "power"},
    {"feature_visibility_tint", "ftint"},
    {"feature_novelty_effect", "fnovelty"},
    {"feature_opaque_tint", "fopaque"},
    {"feature_enhance_tint", "fenhance"},
    {"feature_uv", "fuv"},
    {"items_single", "itemno1"},
    {"items_pair", "itemno2"},
    {"full_description", "fulldesc"},
    {"availability_start", "avastart"},
    {"availability_end", "avaend"},
    {"rrp_inc_tax_au", "caserrp"},
    {"rrp_inc_tax_nz", "caserrpnz"},
    {"tax_rate_au", "rrptaxpc"},
    {"tax_rate_nz", "rrptaxpcnz"},
    {"discontinued", "discontinu"},
    {"supplier_update_date", "supdate"},
    {"supplier_product_metadata", "metadata"},
    {"product_type", "protype"},
    {"lens_replacement_frequency", "frequency"},
    {"lens_function", "function"},
    {"material", "material"},
    {"lens_design", "design"},
    {"is_trial_product", "istrial"},
};

// The accessory master file.
constexpr HeaderPair kAccessoryMaster[] = {
    {"connect_pk", "sckey"},
    {"supplier_product_codes", "supcode"},
    {"full_description", "desc"},
    {"retail_description", "proddesc"},
    {"norvale_perm_id", "norvaid"},
    {"retail_product_code", "prodcode"},
    {"supplier_code", "supplier"},
    {"supplier_name", "supname"},
    {"accessory_group", "group"},
    {"accessory_group_description", "groupdesc"},
    {"colour", "colour"},
    {"rrp_inc_tax_au", "rrp"},
    {"rrp_inc_tax_nz", "rrpnz"},
    {"tax_rate_au", "taxpc"},
    {"tax_rate_nz", "taxpcnz"},
    {"availability_start", "avastart"},
    {"availability_end", "avaend"},
    {"discontinued", "discontinu"},
    {"supplier_update_date", "update"},
    {"supplier_product_metadata", "metadata"},
};

// The contact-lens range file.
constexpr HeaderPair kContactLensRanges[] = {
    {"connect_pk", "sckey"},
    {"supplier_code", "supcode"},
    {"supplier_name", "supname"},
    {"supplier_product_code", "supprcode"},
    {"supplier_variant_code", "supvarcode"},
    {"barcode", "barcode"},
    {"back_central_optic_radius", "bcurve"},
    {"overall_diameter", "diameter"},
    {"back_central_optic_diameter", "bcod"},
    {"sphere", "sphere"},
    {"cylinder", "cylinder"},
    {"axis", "axis"},
    {"addition", "addition"},
    {"colour_code", "colcode"},
    {"colour_description", "coldesc"},
};

// The RX range validation file.
constexpr HeaderPair kRxRanges[] = {
    {"LENSSUPPLIERCODE", "SUPPLIER"},
    {"LABMASTER CODES", "lm_code"},
    {"PROD_CD", "prod_cd"},
    {"PROD_PROD_DESCR_LOCAL", "prod_prod_"},
    {"PROD_SEARCH_STRING", "prod_searc"},
    {"LENS_CHRMT_CD", "lens_chrmt"},
    {"LENS_INDEX_CD", "lens_index"},
    {"LENS_DESIGN_CD", "lens_desig"},
    {"LENS_CATEG_CD", "lens_categ"},
    {"RXRG_CALC_PROD_CD", "rxrg_calc_"},
    {"RXRG_COMM_DIAM", "rxrg_comm_"},
    {"RXRG_PHYS_DIAM", "rxrg_phys_"},
    {"RXRG_SPH_MIN", "rxrg_sph_m"},
    {"RXRG_SPH_MAX", "rxrg_sph_1"},
    {"RXRG_CYL_MIN", "rxrg_cyl_m"},
    {"RXRG_CYL_MAX", "rxrg_cyl_1"},
    {"RXRG_ADD_MIN", "rxrg_add_m"},
    {"RXRG_ADD_MAX", "rxrg_add_1"},
    {"RXRG_COMPOUND_POWER", "rxrg_compo"},
    {"LENS_CALC_ENGINE_CD", "lens_calc_"},
    {"LENS_MANU_CD", "lens_manu_"},
    {"PS_SUPPLIER_CD", "ps_supplie"},
    {"LENS_MATNL_CD", "lens_matnl"},
    {"LENS_FBS", "lens_fbs"},
    {"PROD_INVENTORY", "prod_inven"},
    {"PS_CYCLE_CODE", "ps_cycle_c"},
    {"PRODUCT AVAILABLE @ ESSILOR / OSA", "prodavi"},
    {"PROCESS_CODE", "processco"},
    {"VA COMPATIBLITY ESSILOR LABS", "vaesslab"},
    {"VA COMPATIBLITY OSA LABS", "vaosalab"},
    {"BINOCULAR", "binocular"},
    {"PRIMARY MANUFACTURER", "primmanufa"},
    {"BASE_REQUIRED", "basereq"},
};

// The stock range validation file.
constexpr HeaderPair kStockRanges[] = {
    {"LENSSUPPLIERCODE", "SUPPLIER"},
    {"LABMASTER CODES", "lm_code"},
    {"PROD_CD", "prod_cd"},
    {"PROD_PROD_DESCR_LOCAL", "prod_prod_"},
    {"PROD_SEARCH_STRING", "prod_searc"},
    {"LENS_CHRMT_CD", "lens_chrmt"},
    {"LENS_INDEX_CD", "lens_index"},
    {"LENS_DESIGN_CD", "lens_desig"},
    {"LENS_CATEG_CD", "lens_categ"},
    {"LERG_PHYS_DIAM", "lerg_phys_"},
    {"LERG_SPH_MIN", "lerg_sph_m"},
    {"LERG_SPH_MAX", "lerg_sph_1"},
    {"LERG_CYL_MIN", "lerg_cyl_m"},
    {"LERG_CYL_MAX", "lerg_cyl_1"},
    {"LERG_COMPOUND_POWER", "lerg_compo"},
    {"LENS_MANU_CD", "lens_manu_"},
    {"PS_SUPPLIER_CD", "pssupplier"},
    {"LENS_MATNL_CD", "lens_matnl"},
    {"PROD_INVENTORY", "prodinvent"},
    {"PS_CYCLE_CODE", "pscycleco"},
    {"LENS_CALC_ENGINE_CD", "lenscalcen"},
    {"PRODUCT AVAILABLE @ ESSILOR / OSA", "prodavi"},
    {"VA COMPABLITY ESSILOR LABS", "vaesslab"},
    {"VA COMPABLITY OSA LABS", "vaosalab"},
};

// The VA compatibility validation file.
constexpr HeaderPair kVaCompatibility[] = {
    {"LENSSUPPLIERCODE", "SUPPLIER"},
    {"LABMASTER CODES", "LM_CODE"},
    {"PROD_CD", "PROD_CD"},
    {"PROD_PROD_DESCR_LOCAL", "PROD_PROD_"},
    {"PROD_SEARCH_STRING", "PROD_SEARC"},
    {"VA TYPE", "VATYPE"},
    {"CLASS OF VA", "CLASSOFVA"},
    {"VA AVAILABLE @ ESSILOR / OSA", "VAAVAILABL"},
    {"ESSILOR 1.50 CLEAR (NSW)", "ES150CLNSW"},
    {"ESSILOR 1.50 CLEAR (EOLT)", "ES150CL_EO"},
    {"ESSILOR 1.50, 1.59 & 1.60 TRANSITIONS", "ES150_159_"},
    {"ESSILOR 1.50, 1.59 POLAR", "ES150_159P"},
    {"ESSILOR 1.60 POLAR", "ES160POLAR"},
    {"ESSILOR 1.50 SBF", "ES150SBF"},
    {"ESSILOR 1.50 & 1.60 TSA", "ES150_160T"},
    {"ESSILOR 1.50 & 1.59 POLAR GRAD", "ES150_1591"},
    {"ESSILOR STYLISTIC POLAR 1.50, 1.59, 1.60 & 1.67", "ESSTYLISTI"},
    {"ESSILOR 1.53", "ES153"},
    {"ESSILOR 1.59 CLEAR", "ES159CL"},
    {"ESSILOR 1.59 SBF", "ES159SBF"},
    {"ESSILOR 1.60 CLEAR (NSW)", "ES160CL_NS"},
    {"ESSILOR 1.60 CLEAR (EOLT)", "ES160CL_EO"},
    {"ESSILOR 1.60 SBF", "ES160SBF"},
    {"ESSILOR 1.67 CLEAR (NSW)", "ES167CL_NS"},
    {"ESSILOR 1.67 CLEAR (EOLT)", "ES167CL_EO"},
    {"ESSILOR 1.67 TRANSITIONS", "ES167TRANS"},
    {"ESSILOR 1.67 POLAR", "ES167POLAR"},
    {"ESSILOR 1.67 SBF", "ES167SBF"},
    {"ESSILOR 1.67 TSA", "ES167TSA"},
    {"ESSILOR 1.74 CLEAR", "ES174CL"},
    {"ESSILOR 1.74 TRANSITIONS", "ES174TRANS"},
    {"ESSILOR 1.74 SBF", "ES174SBF"},
    {"NIKON 1.50 CLEAR", "NIKON150CL"},
    {"NIKON 1.50, & 1.60 TRANSITIONS / POLAR", "NIKON150__"},
    {"NIKON 1.60 CLEAR", "NIKON160CL"},
    {"NIKON 1.67 CLEAR", "NIKON167CL"},
    {"NIKON 1.67 TRANSITIONS", "NIKON167TR"},
    {"NIKON 1.67 POLAR", "NIKON167PO"},
    {"NIKON 1.74 CLEAR", "NIKON174CL"},
    {"NIKON 1.74 TRANSITIONS", "NIKON174TR"},
    {"NIKON RELAXSEE 1.50 & 1.74 CLEAR", "NIKONRELAX"},
    {"NIKON RELAXSEE 1.60 CLEAR", "NIKONRELA1"},
    {"NIKON RELAXSEE 1.67 CLEAR + ALL TRANSITIONS", "NIKONRELA2"},
    {"NIKON 1.50 CLEAR (OLD EMTC)", "NIKON150C1"},
    {"NIKON 1.50, & 1.60 TRANSITIONS (OLD EMTC)", "NIKON150_1"},
    {"NIKON 1.60 CLEAR (OLD EMTC)", "NIKON160C1"},
    {"NIKON 1.67 CLEAR (OLD EMTC)", "NIKON167C1"},
    {"NIKON 1.67 TRANSITIONS (OLD EMTC)", "NIKON167T1"},
    {"OSA 1.50 CLEAR (NSW)", "OSA150CL_N"},
    {"OSA 1.50 CLEAR (EOLT)", "OSA150CL_E"},
    {"OSA 1.50, 1.59, 1.60 & 1.67 TRANSITIONS", "OSA150_159"},
    {"OSA 1.50, 1.59 POLAR", "OSA150_151"},
    {"OSA 1.60 & 1.67 POLAR", "OSA160_167"},
    {"OSA 1.50 SBF", "OSA150SBF"},
    {"OSA 1.50, 1.60 & 1.67 TSA", "OSA150_160"},
    {"OSA 1.53", "OSA153"},
    {"OSA 1.59 CLEAR", "OSA159CL"},
    {"OSA 1.59 SBF", "OSA159SBF"},
    {"OSA 1.60 CLEAR (NSW)", "OSA160CL_N"},
    {"OSA 1.60 CLEAR (EOLT)", "OSA160CL_E"},
    {"OSA 1.60 SBF", "OSA160SBF"},
    {"OSA 1.67 CLEAR (NSW)", "OSA167CL_N"},
    {"OSA 1.67 CLEAR (EOLT)", "OSA167CL_E"},
    {"OSA 1.67 SBF", "OSA167SBF"},
    {"OSA 1.67 TSA", "OSA167TSA"},
    {"OSA 1.74 CLEAR", "OSA174CL"},
    {"OSA 1.74 TRANSITIONS", "OSA174TRAN"},
    {"OSA 1.50 & 1.59 POLAR GRAD", "OSA150_152"},
    {"GENERIC VA'S (TINTABLE)", "GENERICVA_"},
    {"GENERIC VA'S (NON-TINTABLE)", "GENERICVA1"},
    {"GLASS VA'S", "GLASSVA_S"},
    {"STOCK LENS (TINTABLE)", "STOCKLENS_"},
    {"GRIND FSHC / STOCK LENS (NON TINTABLE)", "GRINDFSHC_"},
};

// The personalised-lens validation file.
constexpr HeaderPair kPersonalised[] = {
    {"LENSSUPPLIERCODE", "SUPPLIER"},
    {"PROCESS_CODE", "PROCESS_CO"},
    {"FIELDNAME", "FIELDNAME"},
    {"MANDATORY", "MANDATORY"},
    {"DEFAULTVALUE", "DEFAULTVAL"},
    {"MAXLENGTH", "MAXLENGTH"},
    {"MIN", "MIN"},
    {"MAX", "MAX"},
    {"INCREMENT", "INCREMENT"},
    {"RXCPMULTIPLIER", "RXCPMULTIP"},
    {"ORDERXMLMULTIPLIER", "ORDERXMLMU"},
};

// The product compatibility file.
constexpr HeaderPair kCompatibility[] = {
    {"connect_pk_1", "connectpk1"},
    {"connect_pk_2", "connectpk2"},
};

// The product requirement file.
constexpr HeaderPair kRequirements[] = {
    {"connect_pk", "connect_pk"},
    {"required_group_code", "required_g"},
};

// The product group membership file.
constexpr HeaderPair kMemberships[] = {
    {"connect_pk", "connect_pk"},
    {"group_code", "group_code"},
    {"group_description", "group_desc"},
};

// The parameter file.
constexpr HeaderPair kParameters[] = {
    {"group_code", "group_code"},      {"parameter_name", "parameter"}, {"data_type", "data_type"},
    {"mandatory", "mandatory"},        {"min_value", "min_value"},      {"max_value", "max_value"},
    {"value_precision", "value_prec"}, {"default_value", "default_va"}, {"min_length", "min_length"},
    {"max_length", "max_length"},      {"options", "options"},          {"description", "desc"},
};

// The wholesale grouping file.
constexpr HeaderPair kWholesale[] = {
    {"supplier_code", "supplier"}, {"code", "code"},       {"description", "desc"},
    {"group_1", "gcode1"},         {"group_2", "gcode2"},  {"group_3", "gcode3"},
    {"group_4", "gcode4"},         {"group_5", "gcode5"},  {"allow_additional_products", "allowadd"},
    {"priority", "priority"},      {"enabled", "enabled"},
};

// The drug list.
constexpr HeaderPair kDrugs[] = {
    {"item_code", "Item_code"},          {"code", "Code"},           {"brand_name", "Brand"},
    {"active_ingredient", "Active_ing"}, {"description", "Descptn"},
};

// The stock availability file.
constexpr HeaderPair kAvailability[] = {
    {"connect_pk", "code"},
    {"availability", "avail"},
};

// Ties the name of each lookup function to the list that it searches. The entries must stay in
// step with the functions at the end of the namespace: if a list were changed in one place only,
// GetCLFieldName and headerMapNamed("GetCLFieldName") would answer differently for the same
// header. A new list needs a line here as well as its function, or it can't be found by name. The
// names must differ from each other, since the search stops at the first match.
constexpr HeaderMap kMaps[] = {
    {"GetLensDataFieldName", kLensMaster},
    {"GetFrameDataFieldName", kFrameMaster},
    {"GetCLFieldName", kContactLensMaster},
    {"GetACCFieldName", kAccessoryMaster},
    {"GetCLRFieldName", kContactLensRanges},
    {"GetRXFieldName", kRxRanges},
    {"GetSTKFieldName", kStockRanges},
    {"GetVAFieldName", kVaCompatibility},
    {"GetPEFieldName", kPersonalised},
    {"GetCMFieldName", kCompatibility},
    {"GetREFieldName", kRequirements},
    {"GetMBFieldName", kMemberships},
    {"GetPAFieldName", kParameters},
    {"GetPKFieldName", kWholesale},
    {"GetDrugFieldName", kDrugs},
    {"GetSAFieldName", kAvailability},
};

// Goes through the pairs in order and returns the field of the first match, so a header entered
// twice in a list would only ever give its first field. With the availability list, " Connect_PK "
// is trimmed, matches "connect_pk" without regard to case, and gives "code". The field comes back
// exactly as written in the list, so its case may differ from list to list.
std::string fieldIn(std::span<const HeaderPair> pairs, std::string_view header) {
  // Only the incoming header is trimmed. The headers in the lists must be written without blanks
  // at either end, or they would never match.
  header = platform::trim(header);
  for (const HeaderPair& pair : pairs) {
    // The whole header has to match, not just its start: "connect_pk" does not find
    // "connect_pk_1".
    if (platform::equalsNoCase(header, pair.header)) return pair.field;
  }
  // Stands for an unknown header. No pair in the lists has an empty field, so the caller can tell
  // this apart from every real answer.
  return {};
}

}  // namespace

// The same search as the named functions, for a caller that has picked its map at run time.
std::string HeaderMap::fieldOf(std::string_view header) const { return fieldIn(pairs, header); }

// The maps in the order of kMaps. They are constants that last as long as the program, so the span
// can be kept.
std::span<const HeaderMap> headerMaps() { return kMaps; }

// Compares the name exactly, unlike the headers: "getclfieldname" is not found. The reference is
// to an entry of kMaps and stays valid for the whole run.
const HeaderMap& headerMapNamed(std::string_view name) {
  for (const HeaderMap& map : kMaps) {
    if (map.name == name) return map;
  }
  // An unknown map throws, whereas an unknown header only gives an empty string, so a misspelt
  // name can't pass for a file without known columns.
  throw std::out_of_range("No header map " + std::string(name));
}

// In the item numbers the first digit tells single from pair and the second is the running number:
// "items_single2" gives "itemno12" and "items_pair1" gives "itemno21".
std::string GetLensDataFieldName(std::string_view header) { return fieldIn(kLensMaster, header); }
// Shared headers can lead to other fields than in the lens list: "connect_pk" gives "sckey" here
// and "optidirpk" there, so the function must fit the kind of file.
std::string GetFrameDataFieldName(std::string_view header) { return fieldIn(kFrameMaster, header); }
// "supplier_product_code" is singular here; the plural form used by the lens and accessory lists
// is unknown to this one. "range_description" goes to "power".
std::string GetCLFieldName(std::string_view header) { return fieldIn(kContactLensMaster, header); }
// The long text goes to the shorter name: "full_description" gives "desc", while
// "retail_description" gives "proddesc".
std::string GetACCFieldName(std::string_view header) { return fieldIn(kAccessoryMaster, header); }
// "supcode" takes the "supplier_code" here, but the "supplier_product_code" in GetCLFieldName; in
// this list that header gives "supprcode".
std::string GetCLRFieldName(std::string_view header) { return fieldIn(kContactLensRanges, header); }
// A table's field names hold ten characters at most. "RXRG_SPH_MIN" is cut to "rxrg_sph_m";
// "RXRG_SPH_MAX" would be cut to the same, so it has "rxrg_sph_1".
std::string GetRXFieldName(std::string_view header) { return fieldIn(kRxRanges, header); }
// Close to the RX list but not interchangeable with it: "PS_CYCLE_CODE" gives "pscycleco" here and
// "ps_cycle_c" there.
std::string GetSTKFieldName(std::string_view header) { return fieldIn(kStockRanges, header); }
// Some headers contain commas, brackets and ampersands, all of which must match, so a header has
// to arrive whole. "GENERIC VA'S (TINTABLE)" gives "GENERICVA_", the non-tintable one
// "GENERICVA1".
std::string GetVAFieldName(std::string_view header) { return fieldIn(kVaCompatibility, header); }
// Long headers are cut to ten characters, as "RXCPMULTIPLIER" to "RXCPMULTIP"; short ones such as
// "MIN" keep their name.
std::string GetPEFieldName(std::string_view header) { return fieldIn(kPersonalised, header); }
// Knows only the two numbered keys, which lose their underscores; a plain "connect_pk" gives an
// empty string.
std::string GetCMFieldName(std::string_view header) { return fieldIn(kCompatibility, header); }
// "connect_pk" keeps its name here, and "required_group_code" is cut to "required_g".
std::string GetREFieldName(std::string_view header) { return fieldIn(kRequirements, header); }
// Only the description is shortened, to "group_desc"; the other two headers are also the field
// names.
std::string GetMBFieldName(std::string_view header) { return fieldIn(kMemberships, header); }
// Two names are not plain cuts at ten characters: "parameter_name" gives "parameter" and
// "description" gives "desc".
std::string GetPAFieldName(std::string_view header) { return fieldIn(kParameters, header); }
// The groups run from 1 to 5: "group_3" gives "gcode3", while "group_6" is unknown and gives an
// empty string.
std::string GetPKFieldName(std::string_view header) { return fieldIn(kWholesale, header); }
// These fields are in mixed case, as "Active_ing" for "active_ingredient", so compare the results
// without regard to case.
std::string GetDrugFieldName(std::string_view header) { return fieldIn(kDrugs, header); }
// Passed by InsetIntoSAData to insertByHeaders. Two headers are known; any other column of the
// file gives an empty string.
std::string GetSAFieldName(std::string_view header) { return fieldIn(kAvailability, header); }

}  // namespace catalogue
