#include "catalogue/master_files.h"

#include "link/log.h"

namespace catalogue {

void DownloadMasterFiles(runtime::Context& ctx, const std::string&) {
  links::vDebugLog2(ctx, "DownloadMasterFiles is not built yet");
}

}  // namespace catalogue
