/*
 * Looks up a location's site identifier and banking number and posts them to the cloud as one JSON
 * message.
 */
#include "connector/banking_number.h"

#include "link/log.h"
#include "platform/codepage.h"
#include "platform/json.h"
#include "practice/banking_numbers.h"
#include "runtime/cloud.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"

namespace connector {

bool uploadbankingnumber(runtime::Context& ctx, const std::string& location, const std::string& siteId,
                         const std::string& bankingNumber) {
  platform::Json message = platform::Json::object();
  message.append("site_id", siteId);
  message.append("quorlex_open_banking_number", bankingNumber);
  message.append("record_type", "BANKING_NUMBER");
  // The text is converted to UTF-8 just before posting. The callback writes the messages it is
  // given to the banking-number log.
  return runtime::cloudPost(ctx, location, "banking_number", platform::toUtf8(message.compact()),
                            [&ctx](const std::string& text) { links::vwritetessorlog(ctx, text, kBankingNumberLog); });
}

void BankingNumberProcess(runtime::Context& ctx, const std::string& location) {
  const std::string siteId = runtime::siteIdentifier(ctx, location);
  const std::string number = practice::vGetBanking(ctx, location, "", "A", 0);
  // The result is not used here: failures are in the log, and the next pass posts again.
  uploadbankingnumber(ctx, location, siteId, number);
}

}  // namespace connector
