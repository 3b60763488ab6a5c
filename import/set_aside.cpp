/*
 * Turns the outcome of a counted pass, which the link layer works out, into lines of the kind's
 * log.
 */
#include "import/set_aside.h"

#include "link/set_aside.h"

namespace importer {

bool failedPass(runtime::Context& ctx, const Kind& kind, const std::filesystem::path& file, std::string_view location,
                std::string_view reason) {
  const links::FailedPass pass = links::countFailedPass(ctx, file, errorFolder(kind, location));
  // An ordinary pass below the limit matches neither branch and logs nothing here.
  if (!pass.error.empty()) {
    vWriteLog3(ctx, kind, "Cannot move " + file.filename().string() + " into the error folder: " + pass.error);
  } else if (pass.movedAside) {
    vWriteLog3(ctx, kind,
               "Moved " + file.filename().string() + " into " + errorFolder(kind, location) + " after " +
                   std::to_string(pass.passes) + " passes that could not apply it: " + std::string(reason));
  }
  // Callers can return this result directly as their own.
  return false;
}

void forgetFailedPasses(const std::filesystem::path& file) { links::forgetFailedPasses(file); }

}  // namespace importer
