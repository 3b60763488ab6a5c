// What the consult import calls after a consult's three rows are written: the bills of a confirmed consult and the
// clinical sections. Those not built yet are stubs that say so; one whose section the record carries fails it.
#pragma once

#include <string>
#include <string_view>

#include "import/consult_import.h"
#include "xbase/value.h"

namespace importer {

// Makes the payer's bill ("M ", "P " or "V ") of the listed items for the consult with that cloud identifier and
// writes its number into the consult. An empty list makes nothing. False only when bill creation broke off with an
// error: the consult's file then goes back to the queue.
bool createbill(runtime::Context& ctx, std::string_view payer, std::string_view cloudId, std::string_view items,
                xb::Date serviceDate, std::string_view optom);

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
