// What every part of the connector program runs under.
#pragma once

namespace runtime {
class Context;
}  // namespace runtime

namespace links {

// The marker files of the main program and of the reindex program. While one exists the connector keeps out.
inline constexpr const char* kLockMarkers[] = {"QuorlexProcessLock.txt", "QuorlexIndexLock.txt"};

// The name of the first of those markers that exists; null when there is none.
const char* findLockMarker(const runtime::Context& ctx);

// The search path, shared tables, hidden deleted rows, exact comparison, and dates as "21/12/26 04:16:05 PM".
void applyRunSettings(runtime::Context& ctx);

}  // namespace links
