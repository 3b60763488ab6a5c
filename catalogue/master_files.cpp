#include "catalogue/master_files.h"

#include <stdexcept>

namespace catalogue {

// Not built yet: the task fails, so the heartbeat does not report the catalogues as kept up to date.
void DownloadMasterFiles(runtime::Context&, const std::string&) {
  throw std::runtime_error("DownloadMasterFiles is not built yet");
}

}  // namespace catalogue
