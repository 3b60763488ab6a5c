// The merges of the staging tables into the catalogue tables. Each makes its catalogue equal to the file last
// loaded: every entry of the staging table is written into the catalogue row of its key, or into a new one, and
// then every catalogue row of the merge's scope whose key the file no longer has is deleted. A row whose values are
// those of its entry already is not written again.
//
// A staging table without a row to merge changes nothing: a file that brought no entries never empties a catalogue.
// Each merge expects its staging table open as the loader leaves it, opens its catalogue shared when it is not open,
// and leaves both open in the order of the catalogue's tag. The location is the 3-character code.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace catalogue {

// The validation catalogues, shared by all locations.
void UpdateRXData(runtime::Context& ctx);
// Catches its own errors: "error" and the message go to the main log, and it gives false.
bool UpdateSTKData(runtime::Context& ctx);
void UpdateVAData(runtime::Context& ctx);
void UpdatePEData(runtime::Context& ctx);
void UpdateCLRangeData(runtime::Context& ctx, const std::string& location);  // the location is not used
void UpdateCMData(runtime::Context& ctx);
void UpdateREData(runtime::Context& ctx);
void UpdateMBData(runtime::Context& ctx);
void UpdatePAData(runtime::Context& ctx);
void UpdatePKData(runtime::Context& ctx);

// The product catalogues, which also get their search texts. Rows whose key begins with "_" stay when the file
// lacks them, but for accessories. Frames and accessories are kept per location: a merge leaves the rows of other
// locations alone.
void UpdateMSLensData(runtime::Context& ctx);
void UpdateMSFrameData(runtime::Context& ctx, const std::string& location);
void UpdateMSCLData(runtime::Context& ctx);
void UpdateMSACCData(runtime::Context& ctx, const std::string& location);

// The stock availability of the location, vStockAvails into vStockAvailt. A file whose first code (in code order)
// begins with "_" replaces the location's codes that begin with "_", any other file the location's other codes.
void UpdateSAData(runtime::Context& ctx, const std::string& location);

}  // namespace catalogue
