// The patient import: patients entered or changed in the cloud, and the cloud's acknowledgements of the patients the
// practice sent, applied to VPatient. Every patient it changes goes back to the cloud at once, so that the cloud
// learns the practice's reference of a new one. An element that cannot apply takes its file into the patient error
// folder, with a message file, which the heartbeat counts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// Applies one element of a patient page; true when it was applied (or is an acknowledgement of no patient here).
bool ProcessArrayFile(runtime::Context& ctx, const platform::Json& element, const std::string& location,
                      const std::filesystem::path& file);

// Whether a row of vDefault has the site identifier ("key1-key2"); and the location of that row, or empty text.
bool IsSiteIdExistInThisStore(runtime::Context& ctx, std::string_view siteId);
std::string FoundPatLocation(runtime::Context& ctx, std::string_view siteId);

// syncwell\Patient\Error\, or syncwell\Patient\LOC\Error\ for a location.
std::string patientErrorFolder(std::string_view location);

// Moves the queued file into the error folder, unless an earlier element moved it already, and writes the message
// into a file of its own there.
void CreateErrorFile(runtime::Context& ctx, const std::filesystem::path& file, std::string_view message,
                     std::string_view location);

// The next free patient reference, right-aligned in 7 characters, from the counter of the first vDefault row; empty
// when the row could not be locked or the references have run out.
std::string vpatrefnxt(runtime::Context& ctx);

}  // namespace importer
