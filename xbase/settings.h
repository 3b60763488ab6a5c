// What all work areas of one data session share.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/clock.h"
#include "xbase/error.h"
#include "xbase/lock_wait.h"
#include "xbase/text.h"

namespace xb {

class WorkArea;

struct Settings {
  std::filesystem::path folder = ".";   // the current folder; table names are relative to it
  std::vector<std::string> searchPath;  // further folders, relative to `folder`, tried in order
  bool hideDeleted = false;             // rows marked deleted are passed over by every move but goTo
  bool exact = false;                   // see textEquals; a seek must then match the whole key
  bool near = false;                    // a failed seek stands on the next key instead of the end
  bool exclusive = false;               // the mode of an open that names none
  std::string collate = "MACHINE";      // SET COLLATE: the collation of a new tag that names none
  DateFormat dates;
  uint8_t codePageMark = 0x03;  // written into new tables: Windows-1252
  // How long a write waits for the record or header lock that it takes by itself, on this clock.
  std::chrono::milliseconds lockWait{1000};
  platform::Clock* clock = &platform::machineClock();
  LockWait writeWait() const { return {lockWait, *clock}; }
  // Asked by an exclusive open once it holds the table: true when somebody has the file open in a way that no lock
  // shows, such as a workstation through the file server. Empty: nobody is.
  std::function<bool(const std::filesystem::path&)> openElsewhere;
};

enum class Recovery {
  Raise,  // throw the error to the caller
  Retry,  // run the failed operation again
  GoOn,   // return an empty result; an operation that must return a work area raises instead
};

// Asked once for each failure of a session or work-area operation, before anything is
// thrown. It may throw an exception of its own.
using ErrorHook = std::function<Recovery(const Error&)>;

struct Environment {
  Settings settings;
  ErrorHook errorHook;
  // Told what the engine mended by itself (a line for the program's log).
  std::function<void(const std::string&)> notice;
  uint64_t writes = 0;  // rows written through any alias; tells a work area that rows read ahead are stale

  // Runs one operation for the caller at `at` under the error hook. An error that
  // names no file gets that of the work area.
  template <class Operation>
  auto attempt(const Where& at, Operation&& operation, const WorkArea* area = nullptr) const -> decltype(operation()) {
    using Result = decltype(operation());
    for (;;) {
      try {
        return operation();
      } catch (Error& error) {
        const Recovery recovery = recover(error, at, area);
        if (recovery == Recovery::Retry) continue;
        if constexpr (!std::is_reference_v<Result>) {
          if (recovery == Recovery::GoOn) return Result();
        }
        throw;
      }
    }
  }

 private:
  Recovery recover(Error& error, const Where& at, const WorkArea* area) const;
};

}  // namespace xb
