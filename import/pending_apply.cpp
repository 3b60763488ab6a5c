// The apply routines that have no body yet. Each says so in the debug log and leaves its file queued. When one is
// built, it moves to the file of its kind.
#include "import/apply_routines.h"
#include "import/kinds.h"
#include "link/log.h"
#include "platform/text.h"

namespace importer {
namespace {

using runtime::Context;
using std::filesystem::path;

bool notBuilt(Context& ctx, xb::Where routine = xb::Where::current()) {
  links::vDebugLog2(ctx, std::string(routine.procedure) + " is not built yet");
  return false;
}

}  // namespace

bool ProcessBillingFile(Context& ctx, const path&, const std::string&) { return notBuilt(ctx); }
bool ProcessPaymentFile(Context& ctx, const path&, const std::string&) { return notBuilt(ctx); }

}  // namespace importer
