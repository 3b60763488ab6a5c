/*
 * Holds the table of supplier master files and drives every load from a row of it. A loader finds
 * its row by file name and hands it to load, which takes hold of the staging table, has
 * SetUpLensData read, insert, drop keyless rows and merge, and then lets the table go. The drug
 * list has no merge and follows its own path in SetupPbsDrugData. Errors caught by
 * runtime::guarded become a log line and false, while a name or type word without a row throws to
 * the caller.
 */
#include "catalogue/loaders.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "catalogue/header_maps.h"
#include "catalogue/marks.h"
#include "catalogue/merges.h"
#include "catalogue/staging.h"
#include "link/log.h"
#include "link/supplier_dates.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "practice/catalogue_upkeep.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/failure.h"
#include "runtime/records.h"
#include "xbase/session.h"
#include "xbase/text.h"

namespace catalogue {
namespace {

using runtime::Context;

// Fits a merge without a result to the LoadStep signature. The step gives true whenever the merge
// returns, so such a merge can report a failure only by throwing.
LoadStep merging(void (*merge)(Context&)) {
  return [merge](Context& ctx, const std::string&) {
    merge(ctx);
    return true;
  };
}

// The same for a merge that needs the location, which the steps made by merging ignore.
LoadStep mergingAt(void (*merge)(Context&, const std::string&)) {
  return [merge](Context& ctx, const std::string& location) {
    merge(ctx, location);
    return true;
  };
}

// The rows are built on the first call and not changed afterwards, so pointers and spans into them
// stay valid. Designated initialisers must follow the field order of SupplierFile, and a field
// left out keeps its default there. SetUpLensData takes the first row with a matching typeWord, so
// those words must differ from one another. The stock range passes on the bool of UpdateSTKData,
// where the wrapped merges give true.
const std::vector<SupplierFile>& table() {
  static const std::vector<SupplierFile> files = {
      {.fileName = "essilor_validation_rx_range.csv",
       .loader = SetupEssRxData,
       .typeWord = "Grind",
       .work = {"RX_source", {{36, 100}}},
       .staging = "vrxrangeSr",
       .lookup = GetRXFieldName,
       .key = "prod_cd",
       .tableWords = "range",
       .merge = merging(UpdateRXData),
       .stamp = "mvudate"},
      {.fileName = "essilor_validation_stk_range.csv",
       .loader = SetupEssStockData,
       .typeWord = "Stock",
       .work = {"STK_source", {{27, 100}}},
       .staging = "vStkRangSr",
       .lookup = GetSTKFieldName,
       .key = "prod_cd",
       .tableWords = "range",
       .merge = [](Context& ctx, const std::string&) { return UpdateSTKData(ctx); },
       .stamp = "mvudate"},
      {.fileName = "essilor_validation_va_compatiblity.csv",
       .loader = SetupEssVAData,
       .typeWord = "VACOM",
       .work = {"VA_source", {{78, 100}}},
       .staging = "vvacompaSr",
       .lookup = GetVAFieldName,
       .key = "prod_cd",
       .tableWords = "range",
       .merge = merging(UpdateVAData),
       .stamp = "mvudate"},
      {.fileName = "essilor_validation_personalized.csv",
       .loader = SetupEssPEData,
       .typeWord = "PERSON",
       .work = {"PE_source", {{15, 100}}},
       .staging = "vPersonpSr",
       .lookup = GetPEFieldName,
       .key = "process_co",
       .tableWords = "range",
       .merge = merging(UpdatePEData),
       .stamp = "mvudate"},
      {.fileName = "master_data_contactlens_range.csv",
       .loader = SetupCLRangeData,
       .typeWord = "CLRANGE",
       .work = {"CLR_source", {{19, 100}}},
       .staging = "vClRangesr",
       .lookup = GetCLRFieldName,
       .rule = ColumnRule::Sign,
       .key = "sckey",
       .tableWords = "CL range",
       .merge = mergingAt(UpdateCLRangeData),
       .stamp = "clrdate"},
      {.fileName = "master_data.csv",
       .loader = SetupMasterLensData,
       .typeWord = "MSLENS",
       .work = {"ML_source", {{23, 100}, {7, 200}, {7, 100}}},
       .staging = "vLenDatasr",
       .lookup = GetLensDataFieldName,
       .key = "optidirpk",
       .tableWords = "master lens",
       .merge = merging(UpdateMSLensData),
       .afterMerge =
           [](Context& ctx, const std::string& location) {
             UpdateSupplierLensDate(ctx, location);
             UpdateVLensData(ctx);
             return true;
           },
       .productType = "Lens",
       .stamp = "mludate"},
      {.fileName = "master_data_frame.csv",
       .loader = SetupMasterFrameData,
       .typeWord = "MSFRAME",
       .work = {"MF_source", {{23, 100}, {7, 200}, {11, 100}}},
       .staging = "vmframes",
       .lookup = GetFrameDataFieldName,
       .rule = ColumnRule::Location,
       .key = "sckey",
       .tableWords = "master frame",
       .merge = mergingAt(UpdateMSFrameData),
       .afterMerge = mergingAt(UpdateVFrameData),
       .productType = "Frame",
       .stamp = "mludate"},
      {.fileName = "validation_product_compatibility.csv",
       .loader = SetupCompatibilityData,
       .typeWord = "Compatibility",
       .work = {"CM_source", {{2, 40}}},
       .staging = "VCOMPATIBILITYS",
       .lookup = GetCMFieldName,
       .key = "connectpk1",
       .tableWords = "master compatibility",
       .merge = merging(UpdateCMData),
       .stamp = "mvudate"},
      {.fileName = "validation_product_requirement.csv",
       .loader = SetupRequirementData,
       .typeWord = "Requirement",
       .work = {"RE_source", {{5, 100}}},
       .staging = "VREQUIREMENTS",
       .lookup = GetREFieldName,
       .key = "connect_pk",
       .tableWords = "master requirement",
       .merge = merging(UpdateREData),
       .stamp = "mvudate"},
      {.fileName = "validation_product_group_membership.csv",
       .loader = SetupMembershipData,
       .typeWord = "Membership",
       .work = {"MB_source", {{6, 100}}},
       .staging = "VGMEMBERSHIPS",
       .lookup = GetMBFieldName,
       .key = "connect_pk",
       .tableWords = "master membership",
       .merge = merging(UpdateMBData),
       .stamp = "mvudate"},
      {.fileName = "validation_parameter.csv",
       .loader = SetupParameterData,
       .typeWord = "Parameter",
       .work = {"PA_source", {{10, 100}, {5, 250}}},
       .staging = "VPARAMETERS",
       .lookup = GetPAFieldName,
       .key = "group_code",
       .tableWords = "master parameter",
       .merge = merging(UpdatePAData),
       .stamp = "mvudate"},
      {.fileName = "quorlex_pbs.csv",
       .loader = SetupPbsDrugData,
       .work = {"PBS_source", {{8, 230}}},
       .staging = "vpbsdrugs",
       .lookup = GetDrugFieldName,
       .tableWords = "vpbsdrug",
       .stamp = "mvudate"},
      {.fileName = "wholesale_grouping.csv",
       .loader = SetupWholeSaleData,
       .typeWord = "WholeSale",
       .work = {"PK_source", {{10, 100}, {2, 150}, {2, 100}}},
       .staging = "vWholeSales",
       .lookup = GetPKFieldName,
       .key = "code",
       .tableWords = "WholeSale",
       .merge = merging(UpdatePKData)},
      {.fileName = "master_data_contactlens.csv",
       .loader = SetupContactLensData,
       .typeWord = "ContactLens",
       .work = {"CLen_source", {{23, 100}, {7, 200}, {9, 100}}},
       .staging = "vmcls",
       .lookup = GetCLFieldName,
       .key = "sckey",
       .tableWords = "Contact Lens source",
       .merge = merging(UpdateMSCLData),
       .afterMerge = merging(UpdateVCLData),
       .productType = "CLLens"},
      {.fileName = "master_data_accessory.csv",
       .loader = SetupAccessoryData,
       .typeWord = "Accessory",
       .work = {"Accs_source", {{23, 100}, {7, 200}, {9, 100}}},
       .staging = "vmsundrys",
       .lookup = GetACCFieldName,
       .rule = ColumnRule::Location,
       .key = "sckey",
       .tableWords = "Sundry source",
       .merge = mergingAt(UpdateMSACCData),
       .afterMerge = mergingAt(UpdateVACCData)},
  };
  return files;
}

// For the callers here, which pass literal names: a name that has no row throws instead of giving
// null. The loaders call it before any guard is in place, so a mismatch between a literal and the
// table reaches their caller.
const SupplierFile& named(std::string_view fileName) {
  const SupplierFile* file = supplierFileNamed(fileName);
  if (!file) throw runtime::Failure("No loader for " + std::string(fileName));
  return *file;
}

// Ends in a space because the callers append the error's own message. With tableWords "CL range"
// the text begins "Failed open CL range table exclusive". The first piece has to be a std::string,
// since two char pointers cannot be added.
std::string heldElsewhere(const SupplierFile& file) {
  return std::string("Failed open ") + file.tableWords +
         " table exclusive,please close all the programs and try again. ";
}

// A staging table held exclusively is filled without its tags, which are built again in one go afterwards.
class TagsAside {
 public:
  TagsAside(Context& ctx, xb::WorkArea& area) : ctx_(ctx), area_(area) {
    // For a shared area tags_ stays empty, which turns both restore and the destructor into no-ops
    // and leaves the tags in place during the inserts.
    if (!area.exclusive()) return;
    // The definitions must be read before the tags are deleted, as they are all that restore has
    // to build from.
    tags_ = area.tags();
    if (!tags_.empty()) ctx.session.deleteAllTags(area);
  }
  // On the way out of a failure: a destructor may not throw, so tags that cannot be built here stay missing until the
  // reindex program builds them.
  ~TagsAside() {
    // After a successful explicit restore tags_ is empty, so this does work only when an insert
    // was cut short by an exception.
    std::ignore = runtime::guarded(ctx_, [&] { restore(); });
  }
  // A copy would carry the same definitions and build the tags a second time.
  TagsAside(const TagsAside&) = delete;
  TagsAside& operator=(const TagsAside&) = delete;

  void restore() {
    if (tags_.empty()) return;
    // The member is emptied before the build starts. If replaceTags throws out of the explicit
    // call, the destructor that runs next finds no tags and does not try the same build again.
    const std::vector<xb::TagDefinition> tags = std::move(tags_);
    tags_.clear();
    ctx_.session.replaceTags(area_, tags, false);
  }

 private:
  Context& ctx_;
  xb::WorkArea& area_;
  std::vector<xb::TagDefinition> tags_;
};

// A file column that has a staging field. The two flags are settled once from the header line, so
// the data lines need no header comparisons.
struct MappedColumn {
  size_t column;
  std::string field;
  bool signed_;   // gets "+" in front unless it has a sign
  bool location;  // gives the row the location too
};

// Keeps the file's column order and skips headers without a field. If the second of three headers
// is unknown to the map, the result has two entries, with column 0 and column 2.
std::vector<MappedColumn> mappedColumns(const platform::CsvRow& headers, HeaderLookup lookup, ColumnRule rule) {
  std::vector<MappedColumn> columns;
  for (size_t column = 0; column < headers.size(); ++column) {
    std::string field = lookup(headers[column]);
    if (field.empty()) continue;
    // The rules go by the header exactly as the supplier writes it, unlike the map.
    const std::string_view header = platform::trim(headers[column]);
    // Under the Sign rule " sphere " sets signed_ because the header is trimmed, but "Sphere" does
    // not, even where the map finds a field for it.
    columns.push_back({column, std::move(field),
                       rule == ColumnRule::Sign && (header == "sphere" || header == "cylinder"),
                       rule == ColumnRule::Location && header == "connect_pk"});
  }
  return columns;
}

void dropEntriesWithoutKey(xb::WorkArea& staging, const char* key) {
  // Without an order the walk follows the rows as they lie in the table, so it does not depend on
  // what a tag contains.
  staging.setOrder({});
  const xb::Column& field = staging.column(key);
  const auto blank = [&] {
    // A memo field's text lives outside the row, so it is fetched through the area. For other
    // fields a null counts as blank, just like a text of spaces.
    if (field.inMemoFile()) return xb::isBlank(staging.text(key));
    const xb::Row row = staging.row();
    return row.isNull(field) || xb::isBlank(row.chars(field));
  };
  for (staging.goTop(); !staging.eof(); staging.skip()) {
    if (!staging.deleted() && blank()) staging.markDeleted();
  }
}

// Common body of the loaders except the drug list's. A false comes either from the hold, before
// the file is read, or from SetUpLensData.
bool load(Context& ctx, const SupplierFile& file, const std::string& location, const std::string& path) {
  // An optional, because the hold is made inside the guarded call but has to last beyond it,
  // through the whole of SetUpLensData.
  std::optional<StagingHold> staging;
  if (const auto error = runtime::guarded(ctx, [&] { staging.emplace(ctx, file.staging); })) {
    links::vWriteLog2(ctx, heldElsewhere(file) + error->message);
    return false;
  }
  // SetUpLensData takes the path before the location, the reverse of the loaders. Both are
  // strings, so the compiler does not notice a swap.
  const bool loaded = SetUpLensData(ctx, file.typeWord, path, location);
  // Ends the hold here instead of at the return, so the date and reminder steps run with the
  // staging table released.
  staging.reset();
  if (*file.productType) {
    practice::vupdatescdate(ctx, file.productType);
    links::clearreminderdate(ctx);
  }
  return loaded;
}

// Takes everything but the source and the location from the file's row. The location reaches a row
// only under ColumnRule::Location, so callers whose file has another rule may leave it empty.
void insert(Context& ctx, const WorkTable& source, std::string_view fileName, const std::string& location = {}) {
  const SupplierFile& file = named(fileName);
  insertByHeaders(ctx, source, file.staging, file.lookup, file.rule, location);
}

}  // namespace

std::span<const SupplierFile> supplierFiles() { return table(); }

const SupplierFile* supplierFileNamed(std::string_view fileName) {
  // fileName in the row is a char pointer, but comparing it with a string_view compares the
  // characters, not the addresses.
  const auto found = std::ranges::find_if(table(), [&](const SupplierFile& file) { return file.fileName == fileName; });
  return found == table().end() ? nullptr : &*found;
}

// Needs the staging table already open in the session, under its name in lower case. The first
// line from the source is taken as the header line and sets up columns and values; each later line
// becomes one appended row.
void insertByHeaders(Context& ctx, const WorkTable& source, const char* stagingTable, HeaderLookup lookup,
                     ColumnRule rule, const std::string& location) {
  xb::WorkArea& staging = ctx.session.area(xb::lower(stagingTable));
  TagsAside aside(ctx, staging);
  // Optional, to tell "no header line yet" from "no header has a field". With a plain empty
  // vector, a file of unknown headers would have each of its lines taken for the header line.
  std::optional<std::vector<MappedColumn>> columns;
  // One list of values for every line: the fields stay, each line's texts are moved into it.
  xb::FieldValues values;
  // The lines are requested in the code page that the staging table is marked with, so the texts
  // go into its fields without a further conversion here.
  source.forEachLine(platform::codePageOfMark(staging.codePageMark()), [&](platform::CsvRow& line) {
    if (!columns) {
      columns = mappedColumns(line, lookup, rule);
      for (const MappedColumn& mapped : *columns) {
        values.push_back({mapped.field, {}});
        // The location gets its own slot right after its column and is filled once. With three
        // mapped columns and "connect_pk" second, values holds first, second, location, third.
        if (mapped.location) values.push_back({"location", location});
      }
      return;
    }
    size_t at = 0;
    for (const MappedColumn& mapped : *columns) {
      std::string& value = line[mapped.column];
      const std::string_view trimmed = platform::trim(value);
      // trimmed is a view into value, so the text is copied out before value is overwritten. A
      // value with nothing to trim is left as it is.
      if (trimmed.size() != value.size()) value = std::string(trimmed);
      // Runs after trimming, so a sign behind leading spaces is seen. "1.25" becomes "+1.25" and
      // "0.00" becomes "+0.00", while "-2.00" and an empty value stay unchanged.
      if (mapped.signed_ && !value.empty() && value.front() != '+' && value.front() != '-') value.insert(0, 1, '+');
      values[at++].value = std::move(value);
      // Steps over the location slot so that its text survives from row to row. In the example
      // above, at goes 0, 1, then past 2 to 3.
      if (mapped.location) ++at;
    }
    staging.append(values);
    staging.unlock();
  });
  // Called explicitly so that a failed rebuild of the tags throws to the caller; left to the
  // destructor, the error would be swallowed.
  aside.restore();
}

bool SetUpLensData(Context& ctx, std::string_view typeWord, const std::string& path, const std::string& location) {
  const auto file = std::ranges::find_if(table(), [&](const SupplierFile& one) { return one.typeWord == typeWord; });
  // The drug list's row has an empty typeWord, so an empty argument would match it. That row has
  // no merge, and calling an empty std::function throws.
  if (typeWord.empty() || file == table().end())
    throw runtime::Failure("No master file of the type " + std::string(typeWord));
  bool merged = false;
  const auto error = runtime::guarded(ctx, [&] {
    // The file is read inside the guard, so an unreadable one ends in the log and false, unlike in
    // SetupPbsDrugData.
    const WorkTable source(file->work, ctx.path(path));
    insertByHeaders(ctx, source, file->staging, file->lookup, file->rule, location);
    // Must come after the inserts and before the merge, so that rows with a blank key are already
    // marked deleted when the merge runs.
    dropEntriesWithoutKey(ctx.session.area(xb::lower(file->staging)), file->key);
    merged = file->merge(ctx, location);
    // The result of this step is not used; it can make the load fail only by throwing.
    if (file->afterMerge) file->afterMerge(ctx, location);
  });
  if (error) links::vWriteLog2(ctx, "Failed to open Lens file" + error->message);
  // Both tests are needed: merged is already true when the step after the merge throws, and it can
  // be false without an error when UpdateSTKData returns false.
  return merged && !error;
}

// This loader and those below, up to the drug list's, differ only in the file name, which must
// match a row of the table to the letter.
bool SetupEssRxData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("essilor_validation_rx_range.csv"), location, path);
}
bool SetupEssStockData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("essilor_validation_stk_range.csv"), location, path);
}
bool SetupEssVAData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("essilor_validation_va_compatiblity.csv"), location, path);
}
bool SetupEssPEData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("essilor_validation_personalized.csv"), location, path);
}
bool SetupCLRangeData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("master_data_contactlens_range.csv"), location, path);
}
bool SetupMasterLensData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("master_data.csv"), location, path);
}
bool SetupMasterFrameData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("master_data_frame.csv"), location, path);
}
bool SetupCompatibilityData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("validation_product_compatibility.csv"), location, path);
}
bool SetupRequirementData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("validation_product_requirement.csv"), location, path);
}
bool SetupMembershipData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("validation_product_group_membership.csv"), location, path);
}
bool SetupParameterData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("validation_parameter.csv"), location, path);
}
bool SetupWholeSaleData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("wholesale_grouping.csv"), location, path);
}
bool SetupContactLensData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("master_data_contactlens.csv"), location, path);
}
bool SetupAccessoryData(Context& ctx, const std::string& location, const std::string& path) {
  return load(ctx, named("master_data_accessory.csv"), location, path);
}

// The location is left unnamed because nothing here uses it; it is there to fit the Loader
// signature.
bool SetupPbsDrugData(Context& ctx, const std::string&, const std::string& path) {
  const SupplierFile& file = named("quorlex_pbs.csv");
  // Read before anything else: a file that cannot be read is the caller's error.
  const WorkTable source(file.work, ctx.path(path));
  // Checked before the hold is taken, so a file with only a header line leaves the staging table
  // untouched and still counts as a success.
  if (!source.hasDataLines()) {
    links::vWriteLog2(ctx, "No drugs in " + path + ": the drug list stays as it is");
    return true;
  }
  const auto error = runtime::guarded(ctx, [&] {
    // Lives until the end of the guarded block, so the table stays held while updatedrugcodes runs
    // and is released on an exception too.
    const StagingHold staging(ctx, file.staging);
    InsetIntoDrugData(ctx, source);
    practice::updatedrugcodes(ctx);
  });
  // The same opening words cover a failure of the hold, the insert or updatedrugcodes; the message
  // after them tells which it was.
  if (error) links::vWriteLog2(ctx, heldElsewhere(file) + error->message);
  return !error;
}

// The inserts from here to InsetIntoDrugData pass no location, which fits their rows: none of them
// has the Location rule.
void InsetIntoRXData(Context& ctx, const WorkTable& source) { insert(ctx, source, "essilor_validation_rx_range.csv"); }
void InsetIntoSTKData(Context& ctx, const WorkTable& source) {
  insert(ctx, source, "essilor_validation_stk_range.csv");
}
void InsetIntoVAData(Context& ctx, const WorkTable& source) {
  insert(ctx, source, "essilor_validation_va_compatiblity.csv");
}
void InsetIntoPEData(Context& ctx, const WorkTable& source) {
  insert(ctx, source, "essilor_validation_personalized.csv");
}
void InsetIntoCMData(Context& ctx, const WorkTable& source) {
  insert(ctx, source, "validation_product_compatibility.csv");
}
void InsetIntoMBData(Context& ctx, const WorkTable& source) {
  insert(ctx, source, "validation_product_group_membership.csv");
}
void InsetIntoPAData(Context& ctx, const WorkTable& source) { insert(ctx, source, "validation_parameter.csv"); }
void InsetIntoPKData(Context& ctx, const WorkTable& source) { insert(ctx, source, "wholesale_grouping.csv"); }
void InsetIntoREData(Context& ctx, const WorkTable& source) {
  insert(ctx, source, "validation_product_requirement.csv");
}
void InsetIntoCLData(Context& ctx, const WorkTable& source) { insert(ctx, source, "master_data_contactlens.csv"); }
void InsetIntoMSLENSData(Context& ctx, const WorkTable& source) { insert(ctx, source, "master_data.csv"); }
void InsetIntoDrugData(Context& ctx, const WorkTable& source) { insert(ctx, source, "quorlex_pbs.csv"); }
// This file has the Sign rule, so the location is accepted but not written into the rows; its
// merge receives the location separately.
void InsetIntoCLRangeData(Context& ctx, const WorkTable& source, const std::string& location) {
  insert(ctx, source, "master_data_contactlens_range.csv", location);
}
// Frames and accessories have the Location rule, so here the location is stored in each new row if
// the file has a mapped "connect_pk" column.
void InsetIntoMSFrameData(Context& ctx, const WorkTable& source, const std::string& location) {
  insert(ctx, source, "master_data_frame.csv", location);
}
void InsetIntoACCData(Context& ctx, const WorkTable& source, const std::string& location) {
  insert(ctx, source, "master_data_accessory.csv", location);
}

}  // namespace catalogue
