/*
 * Ties each kind of cloud record to its log, sync switch, endpoints and apply function, so that
 * code working from a Kind can treat all six alike. The two marker functions only build message
 * text and are reached through markerText. A field that an initialiser leaves out takes the
 * default from Kind, and the named fields must follow the order in which Kind declares them. The
 * header's extern declarations matter: without them these namespace-level constants would be
 * private to this file.
 */
#include "import/kinds.h"

#include "import/apply_routines.h"

namespace importer {
namespace {

// The parameter is unnamed because the text does not depend on it; it gives both functions the one
// signature that markerText takes.
std::string patientMarkerText(const std::string&) {
  return "Cannot run this program since quorlex is indexing or updating";
}

// A marker named busy.flg gives "... since there is a 'busy.flg' file in QX4 folder".
std::string consultMarkerText(const std::string& marker) {
  return "Cannot process the consult data since there is a '" + marker + "' file in QX4 folder";
}

}  // namespace

const Kind kPatientKind{.name = "patient",
                        .log = "log\\PatientUpdateLog.txt",
                        .syncSwitch = "AppSyncPat",
                        .ownSwitch = true,
                        .markerText = patientMarkerText,
                        .recordEndpoint = "patient_update",
                        .ackEndpoint = "patient_ack",
                        .flagsRequestFailure = true,
                        .claim = Claim::PatientTable,
                        .apply = UpdateField};

// The pass calls it only while the location's NewConsult is on.
const Kind kConsultKind{.name = "consult",
                        .log = "log\\ConsultUpdateLog.txt",
                        .syncSwitch = "AppSyncJob",
                        .markerText = consultMarkerText,
                        .recordEndpoint = "consult_record/retrieve_consult",
                        .ackEndpoint = "consult_ack",
                        .claim = Claim::LockFile,
                        .apply = ProcessConsultFile};

// Shares the AppSyncJob switch with the consult and contact lens kinds, so one setting name covers
// all three.
const Kind kSpecJobKind{.name = "specjob",
                        .log = "log\\SpecJobUpdateLog.txt",
                        .syncSwitch = "AppSyncJob",
                        .recordEndpoint = "spectacle_job_record",
                        .ackEndpoint = "spectacle_job_ack",
                        .recordsOnlyWithNewSpecJob = true,
                        .apply = ProcessSpecJobFile};

const Kind kCLJobKind{.name = "cljob",
                      .log = "log\\CLJobUpdateLog.txt",
                      .syncSwitch = "AppSyncJob",
                      .recordEndpoint = "contact_lens_job_record",
                      .ackEndpoint = "contact_lens_job_ack",
                      .recordsOnlyWithNewSpecJob = true,
                      .apply = ProcessCLJobFile};

// Alone among the six in setting numberedAckPages; it shares the AppSyncBill switch with the
// payments.
const Kind kBillingKind{.name = "billing",
                        .log = "log\\BillingUpdateLog.txt",
                        .syncSwitch = "AppSyncBill",
                        .recordEndpoint = "bill_record",
                        .ackEndpoint = "bill_ack",
                        .recordsOnlyWithNewSpecJob = true,
                        .numberedAckPages = true,
                        .apply = ProcessBillingFile};

const Kind kPaymentKind{.name = "payment",
                        .log = "log\\PaymentUpdateLog.txt",
                        .syncSwitch = "AppSyncBill",
                        .recordEndpoint = "payment_record",
                        .ackEndpoint = "payment_ack",
                        .recordsOnlyWithNewSpecJob = true,
                        .apply = ProcessPaymentFile};

}  // namespace importer
