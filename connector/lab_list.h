// The lab list of the transfer server (lablist.json in the account's configuration folder) and the lab configuration
// table vlabconfig that it becomes.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

inline constexpr char kLabTable[] = "vlabconfig";
inline constexpr char kLabList[] = "lablist.json";

// Fetches and applies the list when its time on the server differs from the one of the list last applied, or the
// local copy is gone; the time is stored once the list has been applied.
void DownloadConfig(runtime::Context& ctx, const std::string& location);

// The location's `configtime`, trimmed; empty when the location has no row.
std::string ReadConfigFileTime(runtime::Context& ctx, const std::string& location);
void vUpdateConfigFileTime(runtime::Context& ctx, const std::string& location, const std::string& time);

// Downloads the list into the location's folder below `localout` and applies it to the location's labs and its
// vsftpcfg row. True when the whole list was applied; a list that could not be downloaded in this call is not
// applied. A list without `order_destinations` is an error.
bool UpdateConfig(runtime::Context& ctx, const std::string& location, const std::string& fileName = kLabList);

}  // namespace connector
