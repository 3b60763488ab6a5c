// The loaders of the supplier master files. Each brings one downloaded file into its staging table by the headers of
// its columns, has the staging table merged into its catalogue, and works out what follows from the new catalogue.
//
// Every loader takes the location (3 characters) and the file's path (Windows-style, relative to the program folder)
// and gives true once the whole load has come through. A failure goes to the connector's main log and leaves the
// catalogue as the failure found it: a staging table that another process has open stops the load before anything
// changes.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/work_table.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace catalogue {

using HeaderLookup = std::string (*)(std::string_view header);
using Loader = bool (*)(runtime::Context& ctx, const std::string& location, const std::string& path);
using LoadStep = std::function<bool(runtime::Context& ctx, const std::string& location)>;

// What a value is given besides its header's field.
enum class ColumnRule {
  None,
  Sign,      // in the columns headed "sphere" and "cylinder", a value without "+" or "-" in front gets "+"
  Location,  // the column headed "connect_pk" gives the new row the location code too
};

// One master file and how it is loaded.
struct SupplierFile {
  const char* fileName;  // on the server, letter case included
  Loader loader;
  const char* typeWord = "";           // for SetUpLensData; empty for the drug list
  WorkTableLayout work;                // the columns read from the file
  const char* staging;                 // the staging table
  HeaderLookup lookup;                 // its header map
  ColumnRule rule = ColumnRule::None;  // what the map's columns get besides
  const char* key = "";                // a staging row with this field blank takes no part; empty for the drug list
  const char* tableWords;              // how the failure to hold the staging table names it
  LoadStep merge;                      // true when it came through; the drug list has none
  LoadStep afterMerge;                 // the marks and dates of the new catalogue, if any
  const char* productType = "";        // the catalogue dates and reminders renewed after the load; empty for none
  const char* stamp = "";              // the catalogue stamp of vsftpcfg written after the load; empty for none
};

// The fifteen master files.
std::span<const SupplierFile> supplierFiles();
// The file of that name, letter case included; null for another name.
const SupplierFile* supplierFileNamed(std::string_view fileName);

bool SetupEssRxData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupEssStockData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupEssVAData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupEssPEData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupCLRangeData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupMasterLensData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupMasterFrameData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupCompatibilityData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupRequirementData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupMembershipData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupParameterData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupWholeSaleData(runtime::Context& ctx, const std::string& location, const std::string& path);
// Also the updater's one-time import of the contact-lens catalogue.
bool SetupContactLensData(runtime::Context& ctx, const std::string& location, const std::string& path);
bool SetupAccessoryData(runtime::Context& ctx, const std::string& location, const std::string& path);
// The drug list has no merge: its search table is rebuilt. A file that cannot be read is an error for the caller.
bool SetupPbsDrugData(runtime::Context& ctx, const std::string& location, const std::string& path);

// The middle of a load, once its staging table is held empty: reads the file of the type ("Grind", "MSLENS" and so
// on), inserts its lines, drops the entries without a key, merges and runs the steps after the merge. An error ends
// it with "Failed to open Lens file" and the message in the main log, and false.
bool SetUpLensData(runtime::Context& ctx, std::string_view typeWord, const std::string& path,
                   const std::string& location);

// The header-mapped inserts: a row of the open staging table for each line after the header line, each trimmed
// value in the field that its column's header names. Columns without a field are left out; of two columns with one
// field the later one counts.
void InsetIntoRXData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoSTKData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoVAData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoPEData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoCMData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoMBData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoPAData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoPKData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoREData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoCLData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoMSLENSData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoDrugData(runtime::Context& ctx, const WorkTable& source);
void InsetIntoCLRangeData(runtime::Context& ctx, const WorkTable& source, const std::string& location);
void InsetIntoMSFrameData(runtime::Context& ctx, const WorkTable& source, const std::string& location);
void InsetIntoACCData(runtime::Context& ctx, const WorkTable& source, const std::string& location);

// The insert of any of them, and of the stock availability.
void insertByHeaders(runtime::Context& ctx, const WorkTable& source, const char* staging, HeaderLookup lookup,
                     ColumnRule rule, const std::string& location);

}  // namespace catalogue
