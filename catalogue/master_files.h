// The download of the supplier master files from the transfer server, and their dispatch to the loaders.
#pragma once

#include <string>

#include "xbase/value.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace catalogue {

// The folder of the location's local copies, below the program folder, with a closing backslash.
std::string masterFileFolder(const std::string& location);

// Goes through the location's rows of vSupMaster, in record order: each master file that is new or changed on the
// server, or whose local copy is gone, is downloaded and loaded. A row whose download lies less than 4 hours back
// (`dwdate`) is passed over while its copy is there, but for the wholesale grouping. The stock-availability file is
// the availability step's, and a name that is no master file is never downloaded.
void DownloadMasterFiles(runtime::Context& ctx, const std::string& location);

// One file, on a connection of its own: false when no login came or the server has no time for the file; true
// otherwise, when it is current, or was downloaded and loaded, and also when the download or the load failed. The
// server's time goes into `filedate` only once the file has been loaded, so a failed load is tried again next time.
bool DownloadMasterFile(runtime::Context& ctx, const std::string& location, const std::string& fileName,
                        xb::DateTime recorded, const std::string& localFolder);

// Runs the loader of the file, and after a load that came through writes the file's catalogue stamp of vsftpcfg
// (`mludate`, `mvudate` or `clrdate`) into every row. Gives the loader's result; false for a name without one.
bool SetupSupplierData(runtime::Context& ctx, const std::string& location, const std::string& filePath,
                       const std::string& fileName);

}  // namespace catalogue
