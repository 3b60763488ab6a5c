// The finders of consult references that the consult import asks before it hands out a reference or writes a
// spectacle section. Each opens its table shared when it is not open and leaves the row found current. A run-time
// error inside one goes to the program's log and counts as not found.
//
// They stand in for the practice rules' own finders of the same names until those are built.
#pragma once

#include <string_view>

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// vConsult (`vc`) by location and reference, through `locconref`, or row by row when the tag does not find it.
bool vvclocate(runtime::Context& ctx, std::string_view location, std::string_view reference);
// vc6Con (`c6`): a blank location finds the reference at any location; otherwise at that location, counting only
// consults that the consult index also has when `indexRow` is true.
bool vc6locate(runtime::Context& ctx, std::string_view location, std::string_view reference, bool indexRow = true);
// vc6Order (`o6`) by job number: any location for a blank location or a single-location practice; otherwise at the
// location, or, given a patient reference, of that patient wherever.
bool vo6locate(runtime::Context& ctx, std::string_view location, std::string_view reference,
               std::string_view patient = {});
// vConSpec (`vcsp`): the first row of that reference at exactly the location.
bool vvcsplocate(runtime::Context& ctx, std::string_view location, std::string_view reference);

}  // namespace importer
