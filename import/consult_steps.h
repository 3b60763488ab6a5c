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

// The clinical sections, written in this order. Each gives false when its section could not be written: the
// consult's file then goes back to the queue, unacknowledged.
bool CreateKeratometry(runtime::Context& ctx, const ImportedConsult& consult);
bool CreatelnTherapeutic(runtime::Context& ctx, const ImportedConsult& consult);
bool CreateRecommendation(runtime::Context& ctx, const ImportedConsult& consult);
bool CreateContactLens(runtime::Context& ctx, const ImportedConsult& consult);  // the trials
bool CreateContactLensFinal(runtime::Context& ctx, const ImportedConsult& consult);
// The deleted trials, or the deleted finals.
bool DeleteContactLens(runtime::Context& ctx, const ImportedConsult& consult, bool finals);
bool UpdatePatientRecall(runtime::Context& ctx, const ImportedConsult& consult);

}  // namespace importer
