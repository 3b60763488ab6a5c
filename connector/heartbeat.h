// The heartbeat: the message by which a location's connector tells the cloud and the transfer server that it is alive,
// with its link counters, switches, record counts, order counts and device interfaces.
#pragma once

#include <string>
#include <string_view>

#include "platform/json.h"
#include "runtime/context_core.h"

namespace connector {

inline constexpr char kHeartbeatFile[] = "heartbeat.json";

// Builds the full heartbeat, writes it to syncwell\[location\]heartbeat.json, posts it to the cloud, uploads it to
// ./live/ on the transfer server and stamps the location's `lastrun`, also when the post or the upload failed. True
// when the upload succeeded. A file that cannot be written is logged and ends it before anything is sent or stamped.
bool SendHeartBeat(runtime::Context& ctx, const std::string& location = runtime::kAllLocations,
                   const std::string& taskErrors = {});

// Writes the minimal heartbeat of a location whose link is not set up yet. Sends nothing and stamps nothing.
bool CreateEmptyHeartBeatFile(runtime::Context& ctx, const std::string& location = runtime::kAllLocations);

// Recounts the records of all locations into `vinstrument` when the last count is more than 4 hours old. False when
// noCalculate.txt keeps the counts out of the heartbeat.
bool CalculateCounts(runtime::Context& ctx);

// Posts the text (in the practice's code page) to the location's heartbeat endpoint. Sends and logs nothing without
// a base URL or token.
bool PostHeartbeat(runtime::Context& ctx, std::string_view location, const std::string& json);

// Appends one member per field of `vinterface`, from its first row.
void InsetInterfaceData(runtime::Context& ctx, platform::Json& message);

// "interface_" and the name that the cloud knows the device by; "interface_" alone for a field it does not know.
std::string GetInterfaceFieldName(std::string_view field);

// The text files in the location's patient error folder, which is made when it is missing.
int GetErrorPatientFileCount(runtime::Context& ctx, std::string_view location);

// The patient import's error folder of the location: syncwell\Patient\Error\ for a blank one, else
// syncwell\Patient\LOC\Error\.
std::string patientErrorFolder(std::string_view location);

}  // namespace connector
