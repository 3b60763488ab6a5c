/*
 * Applies one queued payment file: a header row in py and one row in pyi for each payment detail.
 * ProcessPaymentFile hands acknowledgements to their own routine; for a payment it resolves the
 * bills, checks that all values fit, finds or makes the header, writes header and lines, and then
 * acknowledges and recalculates balances. The checks come before the first write, so a payment
 * that must wait or cannot fit changes no row. Details, bills and positions are matched by their
 * index in payment_details.
 */
#include "import/payment_import.h"

#include <set>

#include "export/payment_keys.h"
#include "import/acknowledgements.h"
#include "import/apply_routines.h"
#include "import/bill_numbers.h"
#include "import/cloud_rows.h"
#include "import/inbound_file.h"
#include "import/kinds.h"
#include "import/record_writer.h"
#include "import/set_aside.h"
#include "platform/text.h"
#include "practice/verification.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace importer {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using runtime::Context;

constexpr std::string_view kDetails = "payment_details";

void log(Context& ctx, const std::string& text) { vWriteLog3(ctx, kPaymentKind, text); }

// The trailing dot lets a key follow directly: element 2 with "acc_num" gives
// "payment_details[2].acc_num".
std::string elementPath(size_t element) { return std::string(kDetails) + "[" + std::to_string(element) + "]."; }

std::string elementText(const Json& record, size_t element, std::string_view key) {
  return std::string(platform::trim(record.text(elementPath(element) + std::string(key))));
}

// The key of a field of `py` (no prefix) or `pyi` ("pyi_"); a field without one travels under its prefixed name.
std::string paymentKey(std::string_view prefixedName) {
  // The prefix chooses the table of keys and is cut off for the lookup, so fields of the same name
  // in py and pyi can have different keys.
  const bool line = prefixedName.starts_with("pyi_");
  const exporter::KeyTable& keys = line ? exporter::kPaymentItemKeys : exporter::kPaymentKeys;
  const auto listed = keys.find(line ? prefixedName.substr(4) : prefixedName);
  return listed != keys.end() ? std::string(listed->second) : std::string(prefixedName);
}

xb::WorkArea& paymentTable(Context& ctx) {
  runtime::vopendb(ctx, "PY");
  return ctx.session.area("py");
}

// The bill of each detail, by the cloud bill identifier in its "acc_num"; nothing when a detail names none, or a
// bill that has not come from the cloud yet.
std::optional<std::vector<PaidBill>> paidBills(Context& ctx, const Json& record) {
  runtime::vopendb(ctx, "VA");
  xb::WorkArea& bills = ctx.session.area("va");
  std::vector<PaidBill> paid;
  for (size_t element = 0; element < record.count(kDetails); ++element) {
    // One unresolved bill discards the whole list. A returned list therefore has exactly one entry
    // for each detail, in the same order, which the indexing by element elsewhere depends on.
    if (!seekCloudRow(bills, "tulobillid", elementText(record, element, "acc_num"))) return std::nullopt;
    paid.push_back({bills.text("location"), bills.text("accnum")});
  }
  return paid;
}

}  // namespace

namespace {

const KeyOf kPaymentKeyOf = [](std::string_view name) { return paymentKey(name); };

// The row of the payment (`py`) or of one of its lines (`pyi`, under the element's path) that the record fills.
RowTarget paymentTarget(std::string_view location, const Json& record, std::string_view alias, std::string_view patient,
                        std::string_view keyPrefix, const PaidBill& bill) {
  const std::string p = alias == "pyi" ? "pyi_" : "";
  SpecialFields special = {{p + "location", std::string(location)}, {p + "refnum", std::string(patient)}};
  if (p.empty()) {
    // payref has no value here because the header receives its number when the row is made.
    special.insert(
        {{"payref", std::nullopt}, {"tulopayid", std::string(platform::trim(record.text("tulo_payment_id")))}});
  } else {
    // paynum and pkey have no value here because the append step of CreatePaymentItems sets them.
    // The bill's location and number come from the row found in va, not from the detail's own
    // text.
    special.insert({{"pyi_paynum", std::nullopt},
                    {"pyi_pkey", std::nullopt},
                    {"pyi_accnumloc", bill.location},
                    {"pyi_accnum", bill.number}});
  }
  return {.alias = alias,
          .prefix = alias == "pyi" ? "pyi_" : "",
          .keyOf = kPaymentKeyOf,
          .special = std::move(special),
          .arrayPath = std::string(keyPrefix)};
}

// What a row of the payment could not take, asked of the whole record before its header is found or made, so that
// it is applied whole or not at all.
std::optional<std::string> unfitPayment(Context& ctx, const Json& record, std::string_view location,
                                        std::string_view patient, const std::vector<PaidBill>& bills) {
  paymentTable(ctx);
  // The header uses no bill, so an empty one is passed; only the lines need theirs.
  if (auto unfit = unfitValue(ctx, record, paymentTarget(location, record, "py", patient, "", {}))) return unfit;
  runtime::vopendb(ctx, "PYI");
  for (size_t element = 0; element < bills.size(); ++element) {
    const RowTarget line = paymentTarget(location, record, "pyi", patient, elementPath(element), bills[element]);
    if (auto unfit = unfitValue(ctx, record, line)) return unfit;
  }
  return std::nullopt;
}

}  // namespace

bool CreatePaymentContent(Context& ctx, std::string_view location, const Json& record, std::string_view alias,
                          std::string_view patient, std::string_view keyPrefix, const PaidBill& bill) {
  return writeRecordRow(ctx, record, paymentTarget(location, record, alias, patient, keyPrefix, bill));
}

bool CreatePaymentItems(Context& ctx, const Json& record, std::string_view location, std::string_view patient,
                        std::string_view payment, const std::vector<PaidBill>& bills) {
  runtime::vopendb(ctx, "PYI");
  xb::WorkArea& area = ctx.session.area("pyi");
  // The key joins location and payment number, each padded to its column width. Without the
  // padding a short location would shift the number and the key would not match.
  const LineSet lines{area, "locpaynum1", "paynum",
                      runtime::padToField(area, "location", location) + runtime::padToField(area, "paynum", payment),
                      3};
  // Shared by the two lambdas: append records whether a primary key was had, and write refuses
  // when it was not. It starts true because a line that already exists needs no new key.
  bool keyed = true;
  const LineWriter writer{
      .append =
          [&](int position) {
            const int64_t key = runtime::vnxtnum(ctx, "PK");
            keyed = key != 0;
            // Opened again after vnxtnum and before the append, so that the new line does not
            // depend on which table vnxtnum left selected.
            runtime::vopendb(ctx, "PYI");
            // A line without its primary key is no line: none is made, and the record waits.
            if (!keyed) return area.goEnd();
            area.append({{"location", std::string(location)},
                         {"paynum", std::string(payment)},
                         {"ipos", position},
                         {"pkey", xb::str(static_cast<double>(key), 8)}});
            area.flush();
          },
      .write =
          [&](size_t element) {
            return keyed &&
                   CreatePaymentContent(ctx, location, record, "pyi", patient, elementPath(element), bills[element]);
          },
  };
  // Built in the order of the details, so that the entry at an index belongs to the detail and the
  // bill at that index.
  std::vector<int> positions;
  for (size_t element = 0; element < record.count(kDetails); ++element) {
    positions.push_back(positionOf(elementText(record, element, "ipos")));
  }
  return syncLines(ctx, lines, positions, writer, false);
}

bool ProcessPaymentFile(Context& ctx, const fs::path& file, const std::string& location) {
  const std::optional<Json> loaded = loadQueuedFile(ctx, kPaymentKind, file, "Fail to load the Json file ");
  if (!loaded) return false;
  const Json& record = *loaded;
  const std::string patient = recordReference(record, "refnum");
  const bool acknowledgements = xb::upper(recordText(record, "record_type")) == "PAYMENT_ACK";
  // A payment must name its patient, but an acknowledgement need not, so the type is worked out
  // before this test.
  if (xb::isBlank(patient) && !acknowledgements) {
    log(ctx, "Cannot create payment record since Quorlex patient ID is empty");
    return false;
  }
  const std::optional<std::string> place = recordLocation(ctx, kPaymentKind, record);
  if (!place) return false;
  // Comes before the test for an object, so a page of acknowledgements is not held to that shape.
  if (acknowledgements) return applyAcknowledgements(ctx, kPaymentKind, AckKind::Payment, record);
  if (record.kind() != Json::Kind::Object) {
    log(ctx, "Fail to load the Json file " + file.filename().string() + ": it holds no JSON object");
    return false;
  }

  const std::string cloudId = record.text("tulo_payment_id");
  const std::string modification = recordText(record, "tulo_modification_id");
  if (platform::trim(cloudId).empty()) {
    log(ctx, "Cannot apply the payment record since its Tulo payment ID is empty");
    return false;
  }
  // Until every bill it pays has come from the cloud, the payment waits.
  if (record.count(kDetails) == 0) return false;
  const std::optional<std::vector<PaidBill>> bills = paidBills(ctx, record);
  if (!bills) return false;

  // The last check before a row can be made. A value that does not fit ends in failedPass, unlike
  // a table in use, which sends the file back to the queue.
  if (const std::optional<std::string> unfit = unfitPayment(ctx, record, *place, patient, *bills)) {
    const std::string said = "The payment '" + std::string(platform::trim(cloudId)) + "' was not applied: " + *unfit;
    log(ctx, said);
    return failedPass(ctx, kPaymentKind, file, location, said);
  }
  xb::WorkArea& payments = paymentTable(ctx);
  // The callback supplies the fields of a new header. The cloud's identifier is stored with the
  // number from the start, so a later pass can find this row again; without a number there are no
  // fields.
  const Header header = cloudHeader(ctx, payments, "tulopayid", cloudId, [&]() -> std::optional<xb::FieldValues> {
    int64_t modkey = 0;
    const std::string number = vNxtPayNum1(ctx, *place, "A", modkey);
    if (number.empty()) return std::nullopt;
    return xb::FieldValues{{"location", *place}, {"payref", number}, {"tulopayid", platform::trim(cloudId)}};
  });
  if (header == Header::NoNumber) return false;
  if (header == Header::Busy) return backToQueue(ctx, kPaymentKind, file, "The payment table is in use");
  // An older modification counts as done: the stored payment stays as it is, and nothing is
  // written or acknowledged. A header just made has no earlier state to compare.
  if (header == Header::Existing && olderThanStored(modification, payments)) return true;
  // The payment stays where its lines are, and its former patient's balance is recalculated too.
  const std::string payment = payments.text("payref");
  const std::string paymentPlace = payments.text("location");
  // Read before the header is rewritten, because that replaces refnum. If the payment moves from
  // patient 42 to 57, the set holds both; if the patient is unchanged, the set keeps one entry.
  const std::set<std::string> patients{patient, payments.text("refnum")};
  const std::string named = "The payment '" + std::string(platform::trim(cloudId)) + "' is in use";
  if (!CreatePaymentContent(ctx, paymentPlace, record, "py", patient)) {
    return backToQueue(ctx, kPaymentKind, file, named);
  }
  // Read after the header is written, so the acknowledgement carries the banking number that the
  // row now holds.
  const std::string bankingNumber = paymentTable(ctx).text("bankingno");
  if (!CreatePaymentItems(ctx, record, paymentPlace, patient, payment, *bills)) {
    return backToQueue(ctx, kPaymentKind, file, named);
  }
  // Reached only when the header and all lines are written; the failures above return first, so
  // the cloud is not told of a half-written payment.
  UploadPaymentAckFile(ctx, location, recordText(record, "site_id"), cloudId, modification, bankingNumber);
  for (const std::string& each : patients) {
    // A new header has no former patient, so its blank reference is passed over.
    if (!xb::isBlank(each)) practice::vrecalbalance(ctx, each);
  }
  return true;
}

}  // namespace importer
