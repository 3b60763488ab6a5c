// The export engine: the steps that every record kind shares. A kind is a description (export/kind.h) and a function
// that takes these steps in the kind's own order; export/bill.cpp is the model.
// All of it runs under the connector's run settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/kind.h"
#include "export/local_copy.h"
#include "platform/json.h"
#include "xbase/work_area.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace exporter {

enum class Outcome {
  Sent,           // the cloud accepted the record
  NothingToSend,  // the kind's switch is off everywhere, or the record came from the cloud
  Skipped,        // the record still waits: its lock did not come, or its attempts are used up
  Failed,         // not found, not fit to be sent, no local copy, or the post failed
};

// What follows an accepted post.
struct Accepted {
  bool marks = true;           // `lupload` cleared and `modified` stamped
  xb::FieldValues alsoMarked;  // changed with them
  bool keepsCopy = true;
};

// One call of an exporter. Its steps work on the current row of the kind's record table.
class Export {
 public:
  using Members = std::vector<std::pair<std::string, std::string>>;

  Export(runtime::Context& ctx, const Kind& kind, std::string location);
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;
  // An error that ends the call after countAttempt() and before any cloud call gives the attempt back (and runExport
  // does so for a post withheld because the cloud URL does not decrypt): the cloud never saw the record, so the
  // failure uses up none of its attempts.
  ~Export();

  // Three characters.
  const std::string& location() const { return location_; }
  // From here on the record goes out under another location: its site, its cloud settings. The local copy stays.
  void moveTo(std::string location) { location_ = std::move(location); }
  xb::WorkArea& record() const { return record_; }

  // Takes back the attempt that countAttempt() counted, unless a request went out since.
  void giveBackAttempt();

  // Must come before send(). A failure is logged. The file stays only when the record is sent.
  bool createLocalCopy(std::string_view recordKey);

  // Ends the waiting of a record that is not to be sent.
  Outcome clearWithoutSending();

  // Raises `sendcount` and reads the row afresh; a change that goes with the count is made under the same lock. False
  // when the lock does not come or 4 attempts were made. Without `raises` the attempt is only tested.
  bool countAttempt(const std::function<void()>& alsoUnderLock = {}, bool raises = true);

  // `tulopatid` of the record's patient; empty when the cloud does not know the patient, or there is none.
  std::string cloudPatientId();

  // The members of the record's row and of its child rows.
  platform::Json content();

  // Builds the record, ends it with these members and the common trailer, copies it, posts it and marks it sent.
  // A record that somebody marked anew since countAttempt() goes on waiting, as the cloud lacks that change.
  Outcome send(Members trailer);
  // The same for a record that the kind built itself.
  Outcome send(platform::Json object, Members trailer, const Accepted& accepted = {});

 private:
  // Runs the change under the record's lock; false when that does not come. A lock that the caller holds already
  // serves, and stays the caller's.
  bool underLock(const std::function<void()>& change);
  std::string buildText(platform::Json object, Members trailer);
  void markSent(const xb::FieldValues& alsoMarked);

  runtime::Context& ctx_;
  const Kind& kind_;
  std::string location_;
  xb::WorkArea& record_;
  std::string recordKey_;
  std::optional<LocalCopy> copy_;
  std::optional<double> attempt_;  // `sendcount` as this call left it
  bool raised_ = false;            // countAttempt() raised `sendcount`
  int callsWhenCounted_ = 0;       // the run's cloud calls then
  uint32_t counted_ = 0;           // the row whose attempt was counted
  int uncaught_;                   // the exceptions on their way when the call began
};

// The number trimmed and right-aligned in the width of the field, as the number tags hold it.
std::string rightAligned(const xb::WorkArea& table, std::string_view field, std::string_view number);

// The shared steps under the names that every kind and the import use.

// Posts a kind's record text to the kind's endpoint as the location's cloud call; failures go to the kind's log.
bool UploadJSFile(runtime::Context& ctx, const Kind& kind, const std::string& json, std::string_view location);

// Writes the text to the kind's log and raises the kind's error flag in every row of vsftpcfg.
void WriteKindLog(runtime::Context& ctx, const Kind& kind, const std::string& text);

// Sets or clears the kind's error flag in every row of vsftpcfg. A kind without a flag has nothing to set.
void UpdateKindFlag(runtime::Context& ctx, const Kind& kind, bool on);

// Tests the kind's switch (a kind without one is always sent), opens its tables in their orders, switches to four-digit
// years, and runs the steps. However they end, each table gets its order and row back, and the program its selection
// and date format. Tables stay open.
Outcome runExport(runtime::Context& ctx, const Kind& kind, std::string_view location,
                  const std::function<Outcome(Export&)>& steps);

}  // namespace exporter
