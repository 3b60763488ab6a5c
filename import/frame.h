// What the six imports share. They differ only in their Kind (import/kinds.h).
//
// An import fetches the pages that the cloud holds for the location into its queue, syncwell\KIND\LOC\temp\, then
// takes the queued files oldest first, claims each against other connector processes, hands it to the kind's apply
// routine and moves what was applied to syncwell\KIND\LOC\archive\. A file that was not applied stays queued.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// How a queued file is claimed, so that only one process applies it.
enum class Claim {
  Table,         // a row in vlockfile, which another may take over once it is 300 seconds old
  PatientTable,  // the same under an exclusive open
  LockFile,      // the table claim, taken while holding syncwell\LockFile.lock
};

// Gives true when the queued file is done with and may be archived, false when it stays queued.
using ApplyRoutine =
    std::function<bool(runtime::Context& ctx, const std::filesystem::path& file, const std::string& location)>;

struct Kind {
  std::string_view name;  // its folder under syncwell\, and the prefix of its queue files
  std::string_view log;
  std::string_view syncSwitch;
  // The switch must be on for the location itself, which is not checked otherwise. If not, it may be on for any.
  bool ownSwitch = false;
  // What is logged while a lock marker exists; null for nothing.
  std::string (*markerText)(const std::string& marker) = nullptr;
  // Under /quorlex/ of the cloud's base URL.
  std::string_view recordEndpoint, ackEndpoint;
  // Record pages are fetched only while the location's NewSpecJob is on; otherwise always. Acknowledgements always.
  bool recordsOnlyWithNewSpecJob = false;
  // Acknowledgement pages are named by the time and numbered, not by the date.
  bool numberedAckPages = false;
  // Each request tells vsftpcfg.lderror whether it failed.
  bool flagsRequestFailure = false;
  Claim claim = Claim::Table;
  ApplyRoutine apply;
};

// To the kind's own log.
void vWriteLog3(runtime::Context& ctx, const Kind& kind, std::string_view text);

// Whether vDefault has a row for exactly that location; its pointer stays where it was.
bool FindLocation(runtime::Context& ctx, std::string_view location);

// Tests the lock markers, the location and the switch, in this order, and logs what the kind logs about a refusal.
bool passesGates(runtime::Context& ctx, const Kind& kind, const std::string& location);

// The kind's queue and archive folders for the location, as paths below the program folder: "syncwell\\specjob\\temp\\".
std::string queueFolder(const Kind& kind, std::string_view location);
std::string archiveFolder(const Kind& kind, std::string_view location);

// The kind's folder of the queue files that cannot be applied: "syncwell\\consult\\NTH\\Error\\".
std::string errorFolder(const Kind& kind, std::string_view location);

// Logs the message and takes the queued file, which no later pass could apply either, into the error folder: under its
// name and a tag of eight characters, beside a file of that name and ".txt" that holds the message. A file that
// cannot be moved stays queued, and the log says why.
void setAside(runtime::Context& ctx, const Kind& kind, const std::filesystem::path& file, std::string_view location,
              const std::string& message);

// The largest queue file that is read: the largest answer of the cloud, which made it.
std::uint64_t largestQueueFile(runtime::Context& ctx);

// The page that the previous call of a retrieval loop saved.
struct PageLoop {
  std::string lastPage;
  int saved = 0;
};

// Fetches one page of the record endpoint, or of the acknowledgement endpoint, and saves its body unchanged as the
// file. False when there is nothing more to fetch, or the call failed (which the kind's log tells), or the page is the
// one that `loop` saved last.
bool vGetHttpFile(runtime::Context& ctx, const Kind& kind, const std::filesystem::path& file,
                  const std::string& location, bool acknowledgements, const std::string& patientReference = {},
                  PageLoop* loop = nullptr);

// Fetches the pages and applies the queue; true when the last file taken was applied, or there was none.
// A run-time error while applying travels to the caller, but for the consult kind, whose file then loses its claim.
bool ProcessFile(runtime::Context& ctx, const Kind& kind, const std::string& location,
                 const std::string& patientReference);

}  // namespace importer
