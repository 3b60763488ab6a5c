// What the consult import calls after a consult's three rows are written: the bills of a confirmed consult and the
// clinical sections.
#pragma once

#include <string>
#include <string_view>

#include "import/consult_import.h"
#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace importer {

// What a call of createbill came to.
enum class BillOutcome {
  NothingToBill,   // an empty item list
  Billed,          // the payer's bill of the consult exists and its number is in the consult and its section
  NoConsult,       // no consult of that cloud identifier, or no spectacle section of it at its location
  NoNumber,        // no bill number was to be had; nothing was written
  NotWrittenBack,  // the bill exists, but the consult's or the section's row was held: its number is not in them
};

// Makes the payer's bill ("M ", "P " or "V ") of the listed items for the consult with that cloud identifier, writes
// its number into the consult and its spectacle section and brings the patient's consultation balance up to date. A
// consult that has the payer's bill already gets no second one: only its number is written back where it is missing.
// A run-time error goes to the caller; what was written before it stays.
BillOutcome createbill(runtime::Context& ctx, std::string_view payer, std::string_view cloudId, std::string_view items,
                       xb::Date serviceDate = {}, std::string_view optom = {});

// The bill row of a new bill of type "A" at the location, appended, filled and left current and locked; its number,
// or empty when the counter's row was not to be locked.
std::string vBPNewVA1(runtime::Context& ctx, std::string_view type, std::string_view location,
                      std::string_view patient, int64_t& modkey, xb::Date serviceDate);
// The patient's consultation balance before a new bill, the flag row made first when it is missing.
double vVpBalance1(runtime::Context& ctx, std::string_view patient, std::string_view type, std::string_view location);
// Appends a line to the open `vi` for each entry of the list and gives the total; the GST total goes to `gst`.
double vItemAdd1(runtime::Context& ctx, std::string_view location, std::string_view bill, std::string_view payer,
                 std::string_view items, std::string_view batch, double& gst);
// The rest of the list after its first entry, which goes to `first`; both trimmed.
std::string vGetItemOne1(std::string_view list, std::string& first);
// Writes the bill number into the consult's index row under its lock (3 seconds). False when the row was not found
// or not locked: then nothing was written.
bool vVCSetBillno(runtime::Context& ctx, std::string_view location, std::string_view reference, std::string_view bill);

// The item numbers of a consult by payer, joined by commas.
struct ConsultItems {
  std::string medicare, patient, veterans;
};

// The billing of a confirmed consult, under its claim in vlockBill: the Medicare, patient and veterans bills in that
// order, then the cloud is told. True when the consult calls for no bill or every bill it calls for exists; false
// when the file must stay queued.
bool BillConfirmedConsult(runtime::Context& ctx, const ImportedConsult& consult, const ConsultItems& items);

// The claim on a consult's billing: false when this process now holds it, true when another holds it or the claim
// table could not be had in 4 seconds.
bool BillInProcess(runtime::Context& ctx, std::string_view cloudId);
void RemoveBillInProcess(runtime::Context& ctx, std::string_view cloudId);
// Opens the table exclusively under its name in lower case, trying every 0.1 second for that long; true when it did.
bool xUseExclusive(runtime::Context& ctx, double seconds, std::string_view table, const std::string& status = {});
// Tells the cloud that the consult's billing was updated; true when it accepted that.
bool PostConsultStatus(runtime::Context& ctx, std::string_view location, std::string_view cloudId);

// The clinical sections, written in this order. Each gives false when a row of its section could not be locked: the
// consult's file then goes back to the queue, unacknowledged, and the next pass writes the sections again. The
// readings, prescriptions and recommendations of a consult are replaced by the record's; a trial or final lives until
// a record lists it as deleted.
bool CreateKeratometry(runtime::Context& ctx, const ImportedConsult& consult);
bool CreatelnTherapeutic(runtime::Context& ctx, const ImportedConsult& consult);
bool CreateRecommendation(runtime::Context& ctx, const ImportedConsult& consult);
bool CreateContactLens(runtime::Context& ctx, const ImportedConsult& consult);  // the trials
bool CreateContactLensFinal(runtime::Context& ctx, const ImportedConsult& consult);
// One trial ("trials[2]") or the final ("final_rx") below "contact_lenses": its contact-lens consult, its order while
// that is neither billed nor ordered, and its over-refraction while its powers are kept separate.
bool CreateContactLensDetails(runtime::Context& ctx, const ImportedConsult& consult, std::string_view element);
// The deleted trials, or the deleted finals.
bool DeleteContactLens(runtime::Context& ctx, const ImportedConsult& consult, bool finals);
// One deleted element, by its cloud identifier: only the rows that the lens writer made for it.
bool DeleteContactLensDetails(runtime::Context& ctx, const ImportedConsult& consult, std::string_view identifier);
bool UpdatePatientRecall(runtime::Context& ctx, const ImportedConsult& consult);

}  // namespace importer
