// The derived data of the practice's catalogues: the search texts of lenses, frames, contact lenses and accessories,
// the drug search table, the catalogue dates per supplier, and the hiding of an approved lab's older contact-lens
// codes once its cloud catalogue codes have arrived.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "xbase/work_area.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace practice {

// The parts, each trimmed, joined by single blanks and upper-cased: an empty part leaves its blanks.
std::string searchTextOf(std::initializer_list<std::string> parts);

// The search text of the current row of the lens (`lc`), frame (`fr`), contact-lens (`cl`) or accessory (`pr`)
// table: its parts trimmed, joined by blanks and upper-cased. `aliasOrder` puts a lens alias row's own description
// first.
std::string lensSearchText(const xb::WorkArea& lens, bool aliasOrder = false);
std::string frameSearchText(const xb::WorkArea& frame);
std::string contactLensSearchText(const xb::WorkArea& lens);
std::string accessorySearchText(const xb::WorkArea& product);

// Rebuild the search text of every row. A row whose lock does not come in 3 seconds keeps its text. True.
bool vupdlenssearchfld(runtime::Context& ctx);
bool vupdframesearchfld(runtime::Context& ctx);
bool vupdcontactlenssearchfld(runtime::Context& ctx);
bool vupdaccessorysearchfld(runtime::Context& ctx);

// Rebuild the search text of the row of that code, putting the table's order and row back. The location is not
// used. True.
bool UpdateSearchfldForLens(runtime::Context& ctx, std::string_view lensCode);
bool UpdateSearchfldForContactLens(runtime::Context& ctx, std::string_view code, std::string_view location = {});
bool UpdateSearchfldForAccessory(runtime::Context& ctx, std::string_view code, std::string_view location = "   ");

// Rebuilds vpbsdrugt from vpbsdrugs: the old rows are marked deleted.
void updatedrugcodes(runtime::Context& ctx);

// Records per supplier the newest catalogue date of the type, "Lens", "CLLens" or "Frame" (all three when empty), in
// `maxupdate` of vTesProduct.
void vupdatescdate(runtime::Context& ctx, std::string_view productType = {});

// "2024-03-05" or "2024/03/05", what follows the date aside; the empty date for an empty or unreadable text.
xb::Date GetDateValue(std::string_view text);

// Seeds an empty `maximport` of an approved lab's supplier with `maxupdate` when the supplier has catalogue rows with
// a cloud key.
void vinitialscimport(runtime::Context& ctx);

// Hides the contact-lens codes without a cloud key of every approved lab that asks for it, once the lab's supplier
// has codes with one; a copy of the table's live rows goes to syncwell\data\ first.
void vdisablelegacy(runtime::Context& ctx);

}  // namespace practice
