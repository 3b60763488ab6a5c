// What the bill and payment imports do alike with a queued file before they apply it: read it, find the location
// of its rows, and put it back in the queue when it is to be applied again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "import/frame.h"
#include "platform/json.h"
#include "xbase/work_area.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// The file's JSON; nothing when it does not exist or does not parse, which `failText` and the parser's reason tell
// in the kind's log.
std::optional<platform::Json> loadQueuedFile(runtime::Context& ctx, const Kind& kind, const std::filesystem::path& file,
                                             std::string_view failText);

// The location of the record's rows: its "store_location" in a multi-location practice, where the location must
// have a row of vDefault (if not, that is logged and nothing comes back), and the blank location otherwise. Reads
// the multi-location flag afresh.
std::optional<std::string> recordLocation(runtime::Context& ctx, const Kind& kind, const platform::Json& record);

// A top-level value of the record, or of an acknowledgement page's first element, trimmed.
std::string recordText(const platform::Json& record, std::string_view key);

// Whether the record's modification number, read as a number, is below the one of the row it was matched to.
bool olderThanStored(std::string_view modification, const xb::WorkArea& row);

// The file stays queued without its claim, so that the next pass applies it again; the reason goes to the log.
bool backToQueue(runtime::Context& ctx, const Kind& kind, const std::filesystem::path& file, std::string_view reason);

}  // namespace importer
