/*
 * Sends patient payments, counter sales and batch payments to one endpoint as records of the same
 * type. Three constant Kinds hold what differs between them: tables, keys, log and copy folder.
 * Each export passes runExport a callback that creates the local copy first, then finds the row,
 * counts the attempt and posts. What is checked before the count costs no attempt and what is
 * checked after it does, so moving a check across countAttempt changes how often a row is tried
 * again. The wrappers at the end reduce the outcome to true or false.
 */
#include "export/payment.h"

#include "export/payment_keys.h"
#include "platform/text.h"
#include "runtime/records.h"

namespace exporter {
namespace {

const CodeTable kDoctorNames{.alias = "dr", .fields = {"gname", "sname"}};
// Ties the record's "optom" code to an added member "optom_name", which is filled from the names
// in the doctor table. The patient and batch payments use it; the counter sale does not, and so
// its tables leave out DR.
const std::multimap<std::string_view, Lookup> kOptomName = {{"optom", {"optom_name", kDoctorNames}}};

// The allocation rows are those of the exporter's location, which is the payment's: it was sought by it.
const Kind kPayment{
    .syncSwitch = "appsyncbill",
    .endpoint = "payment_record",
    .recordType = "payment",
    .copyFolder = "payment",
    .copyPrefix = "payment.",
    .log = "log\\PaymentLog.txt",
    .errorFlag = "lpyerror",
    .tables = {{"DR", "drcode"}, {"PY", "LOCPAYNUM"}, {"PYI", "LOCPAYNUM1"}, {"VP", "VPREFNUM"}},
    .record = {.alias = "py", .keys = kPaymentKeys, .lookups = kOptomName},
    .children = {{.array = "payment_details",
                  .format = {.alias = "pyi", .keys = kPaymentItemKeys, .prefix = "pyi_"},
                  .links = {{"location", "location"}, {"paynum", "payref"}}}},
};

// A counter sale belongs to no patient: VP is not among its tables, and its export never asks for
// the cloud's patient identifier. It names the same error flag as the patient payments, so a
// failure of either kind shows in the one flag.
const Kind kCashSale{
    .syncSwitch = "appsyncbill",
    .endpoint = "payment_record",
    .recordType = "payment",
    .copyFolder = "cashpayment",
    .copyPrefix = "cashpayment.",
    .log = "log\\CashPaymentLog.txt",
    .errorFlag = "lpyerror",
    .tables = {{"CS", "CSRECEIPT"}, {"CSI", "LOCCSI"}},
    .record = {.alias = "cs", .keys = kCashSaleKeys},
    .children = {{.array = "payment_details",
                  .format = {.alias = "csi", .keys = kCashSaleItemKeys, .prefix = "csi_"},
                  .links = {{"location", "location"}, {"receiptno", "reciptno"}}}},
    .fourDigitYears = false,
};

const Kind kBatchPayment{
    .syncSwitch = "appsyncbill",
    .endpoint = "payment_record",
    .recordType = "payment",
    .copyFolder = "batchpayment",
    .copyPrefix = "batchpayment.",
    .log = "log\\BatchPaymentLog.txt",
    .tables = {{"DR", "drcode"}, {"BP", "LOCBBPNO"}},
    .record = {.alias = "bp", .keys = kBulkBillPaymentKeys, .lookups = kOptomName},
    .fourDigitYears = false,
};

// Gives an owned string, which the references below need for joining with +.
std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

// Receipt numbers repeat across locations: the first row of the number at the exporter's location.
bool findSale(Export& call, std::string_view receiptNumber) {
  xb::WorkArea& sale = call.record();
  // The receipt number is padded to its field because the loop compares it with the whole text of
  // the field. The loop also relies on the table's order keeping equal numbers together: it stops
  // at the first different number.
  const std::string number = runtime::padToField(sale, "reciptno", receiptNumber);
  for (sale.seek(number); !sale.eof() && sale.text("reciptno") == number; sale.skip()) {
    if (sale.text("location") == call.location()) return true;
  }
  return false;
}

// The payment number in the width that the tag gives it, STR(payno) in the field's width; a number too long for
// that width is no payment of the table.
bool findBatchPayment(Export& call, std::string_view billNumber, int paymentNumber) {
  xb::WorkArea& payment = call.record();
  const std::string digits = std::to_string(paymentNumber);
  const std::size_t width = payment.column("payno").length;
  // With a field four wide, payment 12 becomes two blanks and "12". The length must be checked
  // before the subtraction below, which is unsigned and would wrap round to a huge count of blanks
  // for a longer number.
  if (paymentNumber < 0 || digits.size() > width) return false;
  return payment.seek(call.location() + runtime::padToField(payment, "billno", billNumber) +
                      std::string(width - digits.size(), ' ') + digits);
}

}  // namespace

Outcome exportPayment(runtime::Context& ctx, std::string_view paymentReference, std::string_view location) {
  return runExport(ctx, kPayment, location, [&](Export& call) {
    xb::WorkArea& payment = call.record();
    if (!call.createLocalCopy(paymentReference)) return Outcome::Failed;
    if (!payment.seek(call.location() + runtime::padToField(payment, "payref", paymentReference)))
      return Outcome::Failed;
    // This stands before the count, so a payment that already carries the cloud's identifier stops
    // waiting without using an attempt, even when its attempts are used up.
    if (!payment.trimmed("tulopayid").empty()) return call.clearWithoutSending();
    if (!call.countAttempt()) return Outcome::Skipped;
    const std::string patient = call.cloudPatientId();
    // Both conditions are read after the count. A payment whose patient the cloud does not know
    // yet has therefore used an attempt each time it fails here.
    if (patient.empty() || !payment.logical("lupload")) return Outcome::Failed;
    return call.send({{"tulo_patient_id", patient}, {"quorlex_payment_category", "PATIENT"}});
  });
}

Outcome exportCashSalePayment(runtime::Context& ctx, std::string_view receiptNumber, std::string_view location) {
  return runExport(ctx, kCashSale, location, [&](Export& call) {
    xb::WorkArea& sale = call.record();
    if (!call.createLocalCopy(receiptNumber)) return Outcome::Failed;
    // Unlike the other two exports, this one looks at the waiting mark before the count, so a sale
    // that is not waiting fails without using an attempt.
    if (!findSale(call, receiptNumber) || !sale.logical("lupload")) return Outcome::Failed;
    bool fromCloud = false;
    // The cloud's identifier is read and the waiting mark cleared inside the count, so both belong
    // to the same change of the row as the new attempt. The result leaves through fromCloud, which
    // has to be tested after the skipped case.
    const bool counted = call.countAttempt([&] {
      fromCloud = !sale.trimmed("tulobillid").empty();
      if (fromCloud) sale.replace("lupload", false);
    });
    if (!counted) return Outcome::Skipped;
    if (fromCloud) return Outcome::NothingToSend;
    // The reference is built from the row, not from the caller's words: location "STH" and receipt
    // "123" give "C_STH123". The prefix keeps it apart from a batch reference, which begins with
    // "B_".
    return call.send({{"pay_ref", "C_" + trimmed(call.location()) + sale.trimmed("reciptno")},
                      {"quorlex_payment_category", "CASH"}});
  });
}

// "Not found" comes before the count, which would otherwise change whatever row the table stands on.
Outcome exportBulkBillPayment(runtime::Context& ctx, std::string_view billNumber, int paymentNumber,
                              std::string_view location) {
  return runExport(ctx, kBatchPayment, location, [&](Export& call) {
    xb::WorkArea& payment = call.record();
    if (!call.createLocalCopy(billNumber)) return Outcome::Failed;
    const auto notFound = [&] {
      WriteBatchPaymentLog(ctx, "Failed to find the Batch Record " + call.location() + " " + trimmed(billNumber));
      return Outcome::Failed;
    };
    if (!findBatchPayment(call, billNumber, paymentNumber)) return notFound();
    if (!call.countAttempt()) return Outcome::Skipped;
    // A payment that is no longer waiting gets the same log line as a missing one, but has used an
    // attempt by then.
    if (!payment.logical("lupload")) return notFound();
    // Location "STH", bill "450" and payment 2 give "B_STH4502". The payment number goes in
    // without the padding that the search needed.
    const std::string payRef =
        "B_" + trimmed(call.location()) + payment.trimmed("billno") + std::to_string(paymentNumber);
    return call.send({{"pay_ref", payRef}, {"quorlex_payment_category", "BATCH"}});
  });
}

void WritePaymentLog(runtime::Context& ctx, const std::string& text) { WriteKindLog(ctx, kPayment, text); }
void WriteCashPaymentLog(runtime::Context& ctx, const std::string& text) { WriteKindLog(ctx, kCashSale, text); }
void WriteBatchPaymentLog(runtime::Context& ctx, const std::string& text) { WriteKindLog(ctx, kBatchPayment, text); }

// Acts for counter sales too, because both kinds name the same flag.
void UpdatePaymentJobFlag(runtime::Context& ctx, bool on) { UpdateKindFlag(ctx, kPayment, on); }

bool paymentjson(runtime::Context& ctx, std::string_view paymentReference, std::string_view location) {
  // Skipped and NothingToSend count as true, so a caller cannot tell from the result whether
  // anything was posted.
  return exportPayment(ctx, paymentReference, location) != Outcome::Failed;
}

bool cashsalepaymentjson(runtime::Context& ctx, std::string_view receiptNumber, std::string_view location) {
  return exportCashSalePayment(ctx, receiptNumber, location) != Outcome::Failed;
}

bool bulkbillpaymentjson(runtime::Context& ctx, std::string_view billNumber, int paymentNumber,
                         std::string_view location) {
  return exportBulkBillPayment(ctx, billNumber, paymentNumber, location) != Outcome::Failed;
}

}  // namespace exporter
