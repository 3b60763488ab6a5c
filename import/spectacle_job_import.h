// The spectacle-job import: jobs entered or changed in the cloud become rows of vSpec and of its extension vSpec1,
// found by the cloud's job identifier or numbered from the location's job counter.
#pragma once

#include <string>
#include <string_view>

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// The next free job number of the location, right-aligned in the width of `jobnum`; empty when the counter's row
// could not be locked, or the numbers have run out.
std::string vSpNextJobNum1(runtime::Context& ctx, std::string_view location);

// Whether vSpec has the job at that location; `dp` then stands on it.
bool vDPLocate1(runtime::Context& ctx, std::string_view location, std::string_view jobNumber);

}  // namespace importer
