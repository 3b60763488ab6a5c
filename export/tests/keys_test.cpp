// The key tables of the clinical records, checked against the practice's tables.
#include <gmock/gmock.h>

#include <map>
#include <set>

#include "export/cl_job_keys.h"
#include "export/consult_keys.h"
#include "export/patient_keys.h"
#include "export/payment_keys.h"
#include "export/spec_job_keys.h"
#include "schema/tables.h"
#include "xbase/text.h"

namespace exporter {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

// Pairs a key table with its schema table and the number of entries expected. The number is
// written by hand, so an entry lost or added by mistake is noticed.
struct Listed {
  const char* table;
  const KeyTable* keys;
  std::size_t size;
};

// The fields of the table, in lower case and in their order, that the key table lists.
std::vector<std::string> listedFields(const Listed& listed) {
  std::vector<std::string> fields;
  // The loop runs over the schema and not over the key table, so an entry for a field that the
  // schema lacks is silently dropped here. expectCompleteAndInTheSchema relies on the shorter
  // result to find it.
  for (const xb::Field& field : schema::table(listed.table).structure.fields) {
    if (listed.keys->contains(xb::lower(field.name))) fields.push_back(xb::lower(field.name));
  }
  return fields;
}

// The keys that more than one field fills, with those fields in writing order.
std::map<std::string, std::vector<std::string>> sharedKeys(std::initializer_list<Listed> tables) {
  // The map sorts by key, which is why the expected lists below are alphabetical.
  std::map<std::string, std::vector<std::string>> fields;
  for (const Listed& listed : tables) {
    // Fields are added in the order of the tables given, then in schema order. By the rule of
    // CreateContent the last field of a list is the one whose value stays.
    for (const std::string& field : listedFields(listed))
      fields[std::string(listed.keys->at(field))].push_back(std::string(listed.table) + "." + field);
  }
  std::erase_if(fields, [](const auto& entry) { return entry.second.size() < 2; });
  return fields;
}

void expectCompleteAndInTheSchema(std::initializer_list<Listed> tables) {
  for (const Listed& listed : tables) {
    SCOPED_TRACE(listed.table);
    // The two counts catch different mistakes. With one misspelt field among the 25 of vConsult
    // the first still finds 25, but the second finds 24.
    EXPECT_EQ(listed.keys->size(), listed.size);
    EXPECT_EQ(listedFields(listed).size(), listed.size) << "a field that the table does not have";
  }
}

// The 25 also stands in the consult export's test as the number of members of a consult without
// sections, so both change together.
const Listed kConsult{"vConsult", &kConsultKeys, 25};
const Listed kConSpec{"vConSpec", &kConSpecKeys, 254};
const Listed kConSpec1{"vConSpec1", &kConSpec1Keys, 17};
const Listed kC6Con{"vc6Con", &kC6ConKeys, 62};
const Listed kKRead{"vKRead", &kKReadKeys, 29};
const Listed kTPres{"vTPres", &kTPresKeys, 26};

TEST(ConsultKeys, ListFieldsOfTheirTables) {
  expectCompleteAndInTheSchema({kConsult, kConSpec, kConSpec1, kC6Con, kKRead, kTPres});
}

TEST(ConsultKeys, SixteenKeysOfTheTopLevelAreFilledMoreThanOnce) {
  // These four tables write into one object, so a key they share holds a single value. For
  // left_va, lva comes before lva1: a row with 6/9 and 6/6 ends up with 6/6. A new entry that
  // repeats a key changes this list and must be added here knowingly.
  EXPECT_THAT(
      sharedKeys({kConsult, kConSpec, kConSpec1, kC6Con}),
      ElementsAre(Pair("bill_number", ElementsAre("vConsult.billno", "vc6Con.c6billno")),
                  Pair("consult_date", ElementsAre("vConsult.date", "vc6Con.condate")),
                  Pair("consult_item", ElementsAre("vConSpec.contype", "vc6Con.contype")),
                  Pair("delete_flag", ElementsAre("vConsult.delflag", "vc6Con.delete")),
                  Pair("download", ElementsAre("vConsult.download", "vConSpec.download")),
                  Pair("draw", ElementsAre("vConSpec.draw", "vc6Con.draw1")),
                  Pair("left_va", ElementsAre("vc6Con.lva", "vc6Con.lva1")),
                  Pair("location1", ElementsAre("vConSpec.location1", "vConSpec1.location", "vc6Con.location1")),
                  Pair("modify_key", ElementsAre("vConsult.modkey", "vConSpec.modkey")),
                  Pair("note1", ElementsAre("vConSpec.note1", "vc6Con.note1")),
                  Pair("note2", ElementsAre("vConSpec.note2", "vc6Con.note2")),
                  Pair("recall_period", ElementsAre("vConSpec.rcperiod", "vc6Con.rcperiod")),
                  Pair("recorded", ElementsAre("vConSpec.recorded", "vc6Con.recorded")),
                  Pair("right_va", ElementsAre("vc6Con.rva", "vc6Con.rva1")),
                  Pair("transfer_date", ElementsAre("vConsult.xfer", "vc6Con.xfer")),
                  Pair("vcsp_modify_date", ElementsAre("vConSpec.modified0", "vConSpec.modified"))));
  // These two tables are checked by themselves, so a key they share with the top level does not
  // count as repeated.
  EXPECT_THAT(sharedKeys({kKRead}), IsEmpty());
  EXPECT_THAT(sharedKeys({kTPres}), IsEmpty());
  // The two are crossed: the field conv goes out under the key npc and the field npc under conv. A
  // consult with conv 8cm and npc 6cm therefore posts 8cm as npc.
  EXPECT_EQ(kConSpecKeys.at("conv"), "npc");
  EXPECT_EQ(kConSpecKeys.at("npc"), "conv");
}

TEST(SpecJobKeys, ListFieldsOfTheirTablesAndGiveNoKeyTwice) {
  const Listed job{"vSpec", &kSpecJobKeys, 255};
  const Listed extension{"vSpec1", &kSpecJob1Keys, 23};
  const Listed status{"vSpecStatus", &kSpecStatusKeys, 14};
  expectCompleteAndInTheSchema({job, extension, status});
  // The three tables are checked together, so a key must be unique across all of them and not just
  // within its own table.
  EXPECT_THAT(sharedKeys({job, extension, status}), IsEmpty());
  // The spelling of a key is part of what is posted, so the unusual ones are pinned letter by
  // letter here and in the tests below.
  EXPECT_EQ(kSpecJobKeys.at("rlentsup"), "right_lent_supplier");
  EXPECT_EQ(kSpecJob1Keys.at("flabdesc"), "frame_lab_discription");
}

TEST(ClJobKeys, ListFieldsOfTheirTableAndGiveNoKeyTwice) {
  const Listed job{"vc6Order", &kClJobKeys, 125};
  expectCompleteAndInTheSchema({job});
  EXPECT_THAT(sharedKeys({job}), IsEmpty());
  for (const auto& [field, key] : kClJobKeys) EXPECT_FALSE(key.starts_with("XX")) << key;
  // The fields lwexoiry and lwexpiry differ in one letter, yet both exist in the table and have
  // separate keys. Exchanging them would pass the checks on size and uniqueness above, so they are
  // pinned one by one.
  EXPECT_EQ(kClJobKeys.at("lwexoiry"), "last_warranty_expiry");
  EXPECT_EQ(kClJobKeys.at("lwexpiry"), "left_warranty_exppiry");
  // Another pair that is easy to confuse: the field with the leading o gives cl_tulo_id, the one
  // without it consult_tulo_id.
  EXPECT_EQ(kClJobKeys.at("ocontuloid"), "cl_tulo_id");
  EXPECT_EQ(kClJobKeys.at("contuloid"), "consult_tulo_id");
}

TEST(PaymentKeys, ListFieldsOfTheirTablesAndGiveNoKeyTwice) {
  const Listed payment{"vPayment", &kPaymentKeys, 45};
  const Listed allocation{"vPayItem", &kPaymentItemKeys, 25};
  const Listed sale{"vCSale", &kCashSaleKeys, 81};
  const Listed saleItem{"vCSItem", &kCashSaleItemKeys, 22};
  const Listed batch{"vBBPay", &kBulkBillPaymentKeys, 35};
  expectCompleteAndInTheSchema({payment, allocation, sale, saleItem, batch});
  // Each table is checked alone, unlike the three of the spec job, so the same key may occur in
  // two of these tables without failing the test.
  for (const Listed& listed : {payment, allocation, sale, saleItem, batch})
    EXPECT_THAT(sharedKeys({listed}), IsEmpty());
  EXPECT_EQ(kPaymentKeys.at("specpay"), "spectacle_pay");
  EXPECT_EQ(kPaymentItemKeys.at("clenspay"), "clens_pay");
  // This table's field and key both say recipt, while the sale item's below say receipt; the two
  // must not be made alike.
  EXPECT_EQ(kCashSaleKeys.at("reciptno"), "recipt_number");
  EXPECT_EQ(kCashSaleKeys.at("saledate"), "pay_date");
  EXPECT_EQ(kCashSaleItemKeys.at("receiptno"), "receipt_number");
  EXPECT_EQ(kBulkBillPaymentKeys.at("pkey"), "table_key");
}

// Its rows append their members on the strength of this.
TEST(PatientKeys, ListFieldsOfTheTableAndGiveNoKeyTwice) {
  // A member that is appended does not replace an earlier one of the same name. If two of the 124
  // fields had the same key, the object would hold that member twice, where CreateContent would
  // keep one.
  const Listed patient{"VPatient", &kPatientKeys, 124};
  expectCompleteAndInTheSchema({patient});
  EXPECT_THAT(sharedKeys({patient}), IsEmpty());
  EXPECT_EQ(kPatientKeys.at("conbal"), "consulation_balance");
  EXPECT_EQ(kPatientKeys.at("mongovkey"), "yvo_instrument_reference_number1");
}

}  // namespace
}  // namespace exporter
