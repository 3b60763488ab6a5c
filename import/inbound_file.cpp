/*
 * Gives apply routines the steps around their own writing: parsing the queued file, finding the
 * location of its rows, comparing modification numbers and releasing the claim for another try.
 * The kind's log is told of parse failures and unknown locations.
 */
#include "import/inbound_file.h"

#include "import/acknowledgements.h"
#include "import/claims.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/outside_text.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace importer {

namespace fs = std::filesystem;
using platform::Json;
using runtime::Context;

std::optional<Json> loadQueuedFile(Context& ctx, const Kind& kind, const fs::path& file, std::string_view failText) {
  // A missing file gives nothing without a log line. Only parse errors are caught below; a failure
  // to read travels to the caller.
  if (!fs::exists(file)) return std::nullopt;
  try {
    return Json::parse(platform::readPlainFile(file, largestQueueFile(ctx)));
  } catch (const platform::JsonError& error) {
    vWriteLog3(ctx, kind, std::string(failText) + error.what());
    return std::nullopt;
  }
}

std::optional<std::string> recordLocation(Context& ctx, const Kind& kind, const Json& record) {
  ctx.flocation_ = runtime::vmultibranch(ctx);
  const std::string store = runtime::xpad(recordText(record, "store_location"), 3);
  if (!ctx.flocation_) return std::string(3, ' ');
  if (xb::isBlank(store) || !FindLocation(ctx, store)) {
    vWriteLog3(ctx, kind, "Cannot find the quorlex store location code for '" + store + "'");
    return std::nullopt;
  }
  return store;
}

std::string recordText(const Json& record, std::string_view key) {
  return std::string(platform::trim(pageValue(record, key)));
}

bool olderThanStored(std::string_view modification, const xb::WorkArea& row) {
  // An equal number is not older, so a record numbered 12 still passes against a stored 12.
  return runtime::readNumber(modification) < row.number("tulomoid");
}

bool backToQueue(Context& ctx, const Kind& kind, const fs::path& file, std::string_view reason) {
  vWriteLog3(ctx, kind, std::string(reason) + "; the file " + file.filename().string() + " is applied again later");
  // Without this the next pass would find the file claimed until the claim went stale.
  RemoveFileInProcess(ctx, file.filename().string());
  return false;
}

}  // namespace importer
