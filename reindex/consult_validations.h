// The four weekly validations of the consult references, one per table of the number space, with their openers and
// the row writer they share. Each gives the running count of problems plus those it found; their lines go to
// Index.Log when the run's log is open.
#pragma once

#include <string_view>

#include "reindex/state.h"
#include "xbase/value.h"

namespace reindex {

// All four in their order; the total is written to Index.Log when there was a problem.
int vvConRefCheck(Run& run, bool repair);

int zVCValidate(Run& run, bool repair, int count);
int zvcSPValidate(Run& run, bool repair, int count);
int zC6Validate(Run& run, bool repair, int count);
int zO6Validate(Run& run, bool repair, int count);

// A spectacle consult whose reference a contact-lens order or consult of its location holds; log only.
int vvcSPO6Check(Run& run, int count, std::string_view location, std::string_view reference);
int vvcSPC6Check(Run& run, int count, std::string_view location, std::string_view reference);

int vC6ConRefDuplicateCheck(Run& run, bool repair, int count);
int vC6ConRefCheck(Run& run, bool repair, int count);
int vC6ConRefVCCheck(Run& run, bool repair, int count);
int vO6VCCheck(Run& run, int count);
int vO6JobNumCheck(Run& run, bool repair, int count);

// Gives the current contact-lens consult a new reference; its own index row moves with it when no other consult of
// the location keeps the old reference. An empty new reference leaves it as it was.
bool c6ConRefNew(Run& run);

// Open the table shared when it is not open, select it, set the tag unless it is empty, and go to the first row.
bool vC6Open(Run& run, std::string_view tag = {});
bool vvcSPOpen(Run& run, std::string_view tag = {});
bool vO6Open(Run& run, std::string_view tag = {});

// Appends an index row with the location and the values given; false, with nothing written, when the reference or
// the patient is empty.
bool vvVCAppend2(Run& run, std::string_view location, std::string_view reference, std::string_view patient,
                 xb::Date date, std::string_view type, std::string_view optometrist);

}  // namespace reindex
