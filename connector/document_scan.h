// The scan of the watched document folders (vDocUploadTime): a file changed since its folder's last scan puts its
// document back among those waiting for the cloud.
#pragma once

#include <string>

#include "xbase/value.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

// Scans every watched folder and stores each folder's new scan time.
void CheckDocumentFolder(runtime::Context& ctx);

// Marks the documents of the folder's files changed at or after the last scan, and gives the time from which the next
// scan must look: a second before this one began, or earlier when a document could not be marked. A missing folder
// keeps its last scan time.
xb::DateTime CheckDocumentModifyTime1(runtime::Context& ctx, const std::string& folder, xb::DateTime lastScan);

}  // namespace connector
