// Acknowledgements both ways. Inbound, the cloud's pages confirm the records that the exporters sent, and a confirmed
// row is marked `acked` when the confirmation is of its present modification number. Outbound, a record applied from
// the cloud is confirmed to the kind's acknowledgement endpoint.
#pragma once

#include <string>
#include <string_view>

#include "import/frame.h"
#include "platform/json.h"

namespace importer {

enum class AckKind { Consult, SpecJob, CLJob, Bill, Payment };

// "CONSULT_ACK", "SPEC_JOB_ACK", "CL_JOB_ACK", "BILL_ACK", "PAYMENT_ACK".
std::string_view ackRecordType(AckKind kind);

// A value of the page as a whole: the member of a record, or of an acknowledgement page's first element.
std::string pageValue(const platform::Json& page, std::string_view key);

// Marks the confirmed rows of an acknowledgement page; each row that is missing is logged to the kind's log. True
// when the page is done with; false only for a payment page without its category, which then stays queued.
bool applyAcknowledgements(runtime::Context& ctx, const Kind& kind, AckKind ackKind, const platform::Json& page);

// Each posts one acknowledgement with the location's URL and token; true when the cloud accepted it. Failures go to
// the kind's log. The identifiers travel as received, the site and the modification number trimmed.
bool UploadConsultAckFile(runtime::Context& ctx, std::string_view location, std::string_view siteId,
                          std::string_view cloudId, std::string_view modification);
bool UploadSpecJobAckFile(runtime::Context& ctx, std::string_view location, std::string_view siteId,
                          std::string_view cloudId, std::string_view modification);
bool UploadCLJobAckFile(runtime::Context& ctx, std::string_view location, std::string_view siteId,
                        std::string_view cloudId, std::string_view modification);
bool UploadBillingAckFile(runtime::Context& ctx, std::string_view location, std::string_view siteId,
                          std::string_view cloudId, std::string_view modification);
bool UploadPaymentAckFile(runtime::Context& ctx, std::string_view location, std::string_view siteId,
                          std::string_view cloudId, std::string_view modification, std::string_view bankingNumber);

}  // namespace importer
