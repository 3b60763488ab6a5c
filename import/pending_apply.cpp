// The apply routines and consult steps that have no body yet. Each says so in the debug log; an apply routine
// leaves its file queued, and so does a clinical section of a consult that carries it. When one is built, it moves to
// the file of its kind.
#include "import/apply_routines.h"
#include "import/consult_steps.h"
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

// A section that the record carries cannot be passed over: the cloud would take the consult for applied and its
// section would be lost. One that the record does not carry has nothing to write.
bool sectionNotBuilt(Context& ctx, const ImportedConsult& consult, bool carried,
                     xb::Where routine = xb::Where::current()) {
  if (!carried) return true;
  notBuilt(ctx, routine);
  vWriteLog3(ctx, kConsultKind,
             std::string(routine.procedure) + " is not built yet: the consult '" +
                 std::string(platform::trim(consult.cloudId)) + "' stays queued");
  return false;
}

bool hasText(const ImportedConsult& consult, std::string_view key) {
  return !platform::trim(consult.record.text(key)).empty();
}

bool hasElements(const ImportedConsult& consult, std::string_view key) { return consult.record.count(key) > 0; }

}  // namespace

bool ProcessBillingFile(Context& ctx, const path&, const std::string&) { return notBuilt(ctx); }
bool ProcessPaymentFile(Context& ctx, const path&, const std::string&) { return notBuilt(ctx); }

bool CreateKeratometry(Context& ctx, const ImportedConsult& consult) {
  return sectionNotBuilt(ctx, consult, hasElements(consult, "keratometry"));
}
bool CreatelnTherapeutic(Context& ctx, const ImportedConsult& consult) {
  return sectionNotBuilt(ctx, consult, hasElements(consult, "therapeutic_rx"));
}
bool CreateRecommendation(Context& ctx, const ImportedConsult& consult) {
  return sectionNotBuilt(ctx, consult, hasElements(consult, "recommendations"));
}
bool CreateContactLens(Context& ctx, const ImportedConsult& consult) {
  return sectionNotBuilt(ctx, consult, hasElements(consult, "contact_lenses.trials"));
}
bool CreateContactLensFinal(Context& ctx, const ImportedConsult& consult) {
  return sectionNotBuilt(ctx, consult, hasText(consult, "contact_lenses.final_rx.id"));
}
bool DeleteContactLens(Context& ctx, const ImportedConsult& consult, bool finals) {
  return sectionNotBuilt(
      ctx, consult, hasElements(consult, finals ? "contact_lenses.deleted_finals" : "contact_lenses.deleted_trials"));
}
bool UpdatePatientRecall(Context& ctx, const ImportedConsult& consult) {
  return sectionNotBuilt(ctx, consult, hasText(consult, "recall_date") || hasText(consult, "recall_period"));
}

}  // namespace importer
