// The apply routines and consult steps that have no body yet. Each only says so in the debug log; an apply routine
// leaves its file queued. When one is built, it moves to the file of its kind.
#include "import/apply_routines.h"
#include "import/consult_steps.h"
#include "link/log.h"

namespace importer {
namespace {

using runtime::Context;
using std::filesystem::path;

bool notBuilt(Context& ctx, xb::Where routine = xb::Where::current()) {
  links::vDebugLog2(ctx, std::string(routine.procedure) + " is not built yet");
  return false;
}

}  // namespace

bool UpdateField(Context& ctx, const path&, const std::string&) { return notBuilt(ctx); }
bool ProcessSpecJobFile(Context& ctx, const path&, const std::string&) { return notBuilt(ctx); }
bool ProcessCLJobFile(Context& ctx, const path&, const std::string&) { return notBuilt(ctx); }
bool ProcessBillingFile(Context& ctx, const path&, const std::string&) { return notBuilt(ctx); }
bool ProcessPaymentFile(Context& ctx, const path&, const std::string&) { return notBuilt(ctx); }

void CreateKeratometry(Context& ctx, const ImportedConsult&) { notBuilt(ctx); }
void CreatelnTherapeutic(Context& ctx, const ImportedConsult&) { notBuilt(ctx); }
void CreateRecommendation(Context& ctx, const ImportedConsult&) { notBuilt(ctx); }
void CreateContactLens(Context& ctx, const ImportedConsult&) { notBuilt(ctx); }
void CreateContactLensFinal(Context& ctx, const ImportedConsult&) { notBuilt(ctx); }
void DeleteContactLens(Context& ctx, const ImportedConsult&, bool) { notBuilt(ctx); }
void UpdatePatientRecall(Context& ctx, const ImportedConsult&) { notBuilt(ctx); }

}  // namespace importer
