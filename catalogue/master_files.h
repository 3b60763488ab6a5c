// The download of the supplier master files from the transfer server, and their dispatch to the loaders.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace catalogue {

// Fetches and imports the location's supplier master files that changed on the transfer server.
void DownloadMasterFiles(runtime::Context& ctx, const std::string& location);

}  // namespace catalogue
