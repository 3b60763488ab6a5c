// The consult import: consults entered or changed in the cloud become practice consults, with the consult index row
// (vConsult), its spectacle section (vConSpec) and the section's extension (vConSpec1).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// One consult record as the steps after its three rows need it.
struct ImportedConsult {
  const platform::Json& record;
  std::string location;   // 3 characters, blank in a single-location practice
  std::string reference;  // 7 characters, right-aligned
  std::string patient;    // 7 characters, right-aligned
  std::string cloudId;    // as received
  std::string optom;      // the optometrist's code; may be empty
  std::string served;     // the location for which the import runs
};

// Applies one queued consult file or consult acknowledgement page. True when it is done with: applied, older than
// what is stored, or an acknowledgement page; false when it stays queued.
bool ProcessConsultFile(runtime::Context& ctx, const std::filesystem::path& file, const std::string& location);

// Writes the record into the current row of `vc`, `vcsp` or `vconspec1` (prefix "vc_", "vcsp_" or "vcsp1_"). A new
// `vc` row was inserted by the caller; a new row of the other two is inserted here. False when the row's lock did
// not come and nothing was written.
bool CreateConsultContent(runtime::Context& ctx, const ImportedConsult& consult, std::string_view alias,
                          std::string_view prefix, bool newRow, const std::string& itemText);

// The key of a prefixed lower-case field name in the import's consult key table; a name without one is its own key.
std::string GetJsonFieldName(std::string_view prefixedName);

// The next free consult reference, right-aligned in 7 characters: for a consult (kind ""), a contact-lens job of a
// trial or final ("C6") or a contact-lens order ("O6"). Empty when the counter's row could not be locked.
std::string vNxtConRef1(runtime::Context& ctx, std::string_view kind, std::string_view location);

// The code of the optometrist whose provider number that is; empty for none.
std::string FindOptom(runtime::Context& ctx, std::string_view providerNumber);

}  // namespace importer
