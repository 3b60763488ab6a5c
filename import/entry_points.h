// The six imports of records entered in the cloud.
//
// Each takes a location (blank in a single-location practice) and puts the connector's run settings in force. It does
// nothing while a lock marker exists or its switch is off, nor, patients aside, for a location that a multi-location
// practice does not have. The result is 0 when the last queued file was not applied and 1 otherwise. A run-time error
// travels to the caller.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

int patientprocess(runtime::Context& ctx, const std::string& location);

// A patient reference narrows the retrieval to that patient. Called from a job, it leaves the run settings alone.
int consultprocess(runtime::Context& ctx, const std::string& location, const std::string& patientReference = {},
                   bool calledFromJob = false);

int specjobprocess(runtime::Context& ctx, const std::string& location);
int cljobprocess(runtime::Context& ctx, const std::string& location);
int billingprocess(runtime::Context& ctx, const std::string& location);  // bills and counter sales
int paymentprocess(runtime::Context& ctx, const std::string& location);

}  // namespace importer
