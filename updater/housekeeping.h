// The file and program housekeeping: old exchange files of the connector, the SMS password, the clean-up, and
// the checks of the release files and of the bill costs of a Canadian practice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "updater/run_state.h"

namespace updater {

// The kinds of the connector's exchange files, and of its archives, in the order of the clean-up.
inline constexpr std::string_view kExchangeKinds[] = {"order",   "ready",  "contactlens", "patient", "consult",
                                                      "clJob",   "specJob", "billing",    "payment"};
inline constexpr std::string_view kArchiveKinds[] = {"patient", "consult", "status",  "billing",
                                                     "clJob",   "specjob", "payment", "availability"};

// Deletes the connector's exchange files and archived files of every location whose last change was on a day
// before today minus 90 days; nothing without the folder syncwell.
void DeleteOrderJsonFile(runtime::Context& ctx, RunState& run);
// The location's exchange files of one kind ("order", "patient" ...); a kind of no other name is looked for in
// syncwell\ itself. A file that cannot be deleted stays. True.
bool DeleteOrderJsonFileJob(runtime::Context& ctx, std::string_view location = {}, std::string_view kind = "order");
// The location's archived files of one kind; the status and availability archives have no location level, and a
// kind of no other name is the patient archive. True.
bool DeleteArchiveFiles(runtime::Context& ctx, std::string_view location = {}, std::string_view kind = "patient");

// Empties every stored SMS password of the mail settings (the current location's row is made when missing); a row
// that stays locked for 3 seconds keeps its password until the next update.
void RemoveSMSPassword(runtime::Context& ctx, RunState& run);
// Deletes the report definitions that the release no longer uses.
void vClean(runtime::Context& ctx, RunState& run);
// When a supplier or a supplier account orders through TRS, the data extract program and its settings file
// (TRSCheckFiles). vSupplir and vSuActNo stay open.
void TRSCheck(runtime::Context& ctx, RunState& run);
// Glimex.ini and Glimex.exe from the release's etc\ where the program folder lacks them; a copy that fails is
// logged and ends nothing.
void TRSCheckFiles(runtime::Context& ctx, RunState& run);
// The bill-cost program of a Canadian practice: copied from etc\ and started, without arguments and without waiting,
// only when the program folder does not have it yet.
void BillCostCheck(runtime::Context& ctx, RunState& run);

// One edge of a notice window's frame, from its first to its last character cell, and its colour.
struct FrameEdge {
  int fromRow;
  double fromColumn;
  int toRow;
  double toColumn;
  std::string colour;

  friend bool operator==(const FrameEdge&, const FrameEdge&) = default;
};

// The frame of a notice window: the top and left edges in the first colour, the right and bottom edges in the
// second; the bottom edge reaches a tenth of a column past the right edge.
std::vector<FrameEdge> xbox(int top, int left, int bottom, int right, const std::string& first = "W+/BG",
                            const std::string& second = "N/BG");

}  // namespace updater
