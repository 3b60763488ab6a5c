// The connector's text logs under log\. No writer ever fails: an entry that cannot be written is dropped.
#pragma once

#include <functional>
#include <string_view>

#include "xbase/error.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace links {

// Appends the date-time (in the program's current format), " ERROR:" and the text, after an empty line. A file of
// more than 500000 bytes is started afresh first. `file` is relative to the program folder: "log\\BillLog.txt".
void vwritetessorlog(runtime::Context& ctx, std::string_view text, std::string_view file);

// To the main log, log\SyncwellLog.txt.
void vWriteLog2(runtime::Context& ctx, std::string_view text);

// To log\SFTPDebugInfo.txt.
void vWriteLog1(runtime::Context& ctx, std::string_view text);

// Whether debug lines are wanted: the file vdebug.txt exists.
bool debugging(const runtime::Context& ctx);

// "Debug " and the text to the main log, while debug lines are wanted.
void vDebugLog2(runtime::Context& ctx, std::string_view text);

// Runs a step or task under the connector's guard: an error ends the step, goes to the main log, and gives false.
bool guardedStep(runtime::Context& ctx, const std::function<void()>& step, xb::Where at = xb::Where::current());

}  // namespace links
